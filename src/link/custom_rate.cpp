// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/custom_rate.hpp"

#include "link/fd_io.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace vantle {

// Sets or reads a port's rate through termios2, fetching the current settings first so that only
// the rate is changed.
std::error_code set_custom_rate(int fd, unsigned rate) {
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return last_error();
    // The input rate has the same bits as the output rate, shifted by IBSHIFT. Both are cleared
    // first, or BOTHER would mix with the old code.
    settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = rate;
    settings.c_ospeed = rate;
    if (::ioctl(fd, TCSETS2, &settings) != 0)
        return last_error();
    return {};
}

std::error_code read_rate(int fd, unsigned& rate) {
    struct termios2 settings {};
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return last_error();
    rate = settings.c_ospeed;
    return {};
}

} // namespace vantle
