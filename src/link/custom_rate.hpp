// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A rate that has no termios speed, set through the kernel's termios2 with BOTHER, and the rate
// a port has, read back the same way. It lives apart from <termios.h>: the kernel's header for
// termios2 cannot be included beside it.

#include <system_error>

namespace vantle {

// Sets both directions of `fd` to `rate` bits per second, leaving the rest of its settings as
// they are.
std::error_code set_custom_rate(int fd, unsigned rate);

// The rate `fd` sends at, as the driver has it: the kernel writes back the rate it set, also one
// other than asked.
std::error_code read_rate(int fd, unsigned& rate);

} // namespace vantle
