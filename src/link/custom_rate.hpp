// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A rate that has no termios speed, set through the kernel's termios2 with BOTHER. It lives
// apart from <termios.h>: the kernel's header for termios2 cannot be included beside it.

#include <system_error>

namespace vantle {

// Sets both directions of `fd` to `rate` bits per second, leaving the rest of its settings as
// they are.
std::error_code set_custom_rate(int fd, unsigned rate);

} // namespace vantle
