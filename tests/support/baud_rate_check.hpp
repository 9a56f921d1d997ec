// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rate a terminal reports, in bits per second, read with the kernel's termios2 (TCGETS2):
// the one view that shows a rate between the standard speeds too. 0 when it cannot be read.

namespace vantle::test {

struct BaudRates {
    unsigned input = 0;
    unsigned output = 0;
};
BaudRates rates_of(int fd);

} // namespace vantle::test
