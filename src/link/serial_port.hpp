// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/baud_rate.hpp"
#include "link/terminal_calls.hpp"
#include "link/unique_fd.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <termios.h>

namespace vantle {

// The line the device expects: 57600 bit/s, 8N1, raw (VMIN 1, VTIME 0), no flow control.
// Every field not named here is zero, but for the copies of the speed glibc keeps beside the
// flags. At another standard `rate` the same but for the speed; at a rate between the standard
// ones, the speed stays 57600 here and set_custom_rate() gives the port its own.
termios line_settings(unsigned rate = default_rate);
// The same, as a user reads it.
inline constexpr const char* line_summary = "57600 8N1";
std::string line_summary_at(unsigned rate);

// Why a port that opened is refused all the same, besides the system's own errors.
enum class PortError {
    held_elsewhere = 1, // another program holds the port's lock
};
const std::error_category& port_category();
std::error_code make_error_code(PortError error);

struct OpenedPort {
    unique_fd fd;
    // As the port had them before we touched it; none when they could not be read, and then
    // nothing is given back (settings of all zeros would hang up the line: B0 drops DTR).
    std::optional<termios> saved_settings;
    termios port_settings{}; // what we applied
    // In bits per second, as the port has it once it is set: another than asked when its driver
    // would not take that one.
    unsigned rate = default_rate;
};

struct PortOptions {
    // What the device sent before the open is thrown away: for a port the user chooses it is
    // old news. A port that comes back after it went away keeps it: the device's first words.
    bool discard_input = true;
    // In bits per second; the device's own unless the user asked for another.
    unsigned rate = default_rate;
};

// The one place where a freshly opened descriptor is checked and set up as the device's port:
// refused when it is not a terminal (ENOTTY) or when another program holds its lock
// (PortError::held_elsewhere, the lock is taken otherwise), then earlier settings saved, pending
// input discarded unless `options` keep it, line settings applied at the options' rate and the
// rate read back, every line call made through `calls`. The descriptor's flags are left as they
// are: opened by open_nonblocking(), it stays non-blocking. An error refuses the port; open_port()
// then closes it again.
std::error_code prepare_port(OpenedPort& port, const PortOptions& options = {},
                             TerminalCalls& calls = system_terminal_calls());

// Opens `path` as the device's port: non-blocking for its whole life (open_nonblocking), then
// prepare_port(). On failure `error` holds the reason of the open and the result's fd is empty;
// later setting failures are tolerated, as a port with odd settings is still a port.
OpenedPort open_port(const std::string& path, std::error_code& error,
                     const PortOptions& options = {},
                     TerminalCalls& calls = system_terminal_calls());

// Gives the port back the settings it had before it was opened, when they were saved. Returns the
// reason it refused, e.g. when the device has gone away.
std::error_code restore_port_settings(int fd, const std::optional<termios>& saved,
                                      TerminalCalls& calls = system_terminal_calls());

} // namespace vantle

template <> struct std::is_error_code_enum<vantle::PortError> : std::true_type {};
