// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/boot_log.hpp"

namespace vantle::sim {

std::string boot_log() {
    const std::string esc = "\x1b";
    const std::string reset = esc + "[0m";
    const std::string green = esc + "[1;32m";
    const std::string yellow = esc + "[1;33m";
    const std::string red = esc + "[1;31m";
    std::string log;
    log += "*** Booting Vantle firmware v2.1.0 ***\r\n";
    log += green + "[00:00:00.012,000] <inf> main: sensor board rev C, 64 MHz" + reset + "\r\n";
    log += green + "[00:00:00.015,500] <inf> flash: 8 MiB, 4096-byte sectors" + reset + "\r\n";
    log += "[00:00:00.020,125] <dbg> clock: calibrated against the crystal\r\n";
    log +=
        yellow + "[00:00:00.120,000] <wrn> net: no DHCP answer yet, trying again" + reset + "\r\n";
    log += red + "[00:00:00.480,250] <err> sensor: calibration data missing, using defaults" +
           reset + "\r\n";
    // The boot loader's countdown, each digit rubbed out and written over.
    log += "Hit any key to stop autoboot:  3 \b\b\b 2 \b\b\b 1 \b\b\b 0 \r\n";
    // A status line that a service rewrites in place.
    log += "[ ***  ] Starting the network...\r" + esc + "[K[" + esc + "[0;32m  OK  " + reset +
           "] Started the network.\r\n";
    log += green + "uart:~$ " + reset;
    return log;
}

} // namespace vantle::sim
