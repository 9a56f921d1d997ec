// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/pseudo_terminal.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vantle {

bool is_pseudo_terminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    // The kernel's majors for Unix 98 pseudo-terminal slaves.
    const unsigned type = major(st.st_rdev);
    return type >= 136 && type <= 143;
}

} // namespace vantle
