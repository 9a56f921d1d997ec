// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/baud_rate_check.hpp"

// Without <termios.h>, whose struct the kernel's header would define again.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vantle::test {

BaudRates rates_of(int fd) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return {};
    return {t.c_ispeed, t.c_ospeed};
}

} // namespace vantle::test
