// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/baud_rate.hpp"

namespace vantle {

// What the program's options (--baud, --dtr, --rts) ask of every port the console opens.
struct SerialOptions {
    unsigned rate = default_rate; // bits per second
    // Lowered straight after each open: Linux raises both as it opens a port.
    bool lower_dtr = false;
    bool lower_rts = false;
};

} // namespace vantle
