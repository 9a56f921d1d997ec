// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading and comparing a terminal's line settings in tests.
#include <gtest/gtest.h>
#include <termios.h>

namespace vantle::test {

inline termios settings_of(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

// Gives `fd` settings nobody would choose by accident, to see whether they come back; returns
// them as the terminal now reports them.
inline termios make_distinctive(int fd) {
    termios t = settings_of(fd);
    t.c_cflag = B2400 | CS7 | PARENB | CREAD | HUPCL;
    t.c_iflag = ICRNL | IXON;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG;
    t.c_cc[VMIN] = 3;
    t.c_cc[VTIME] = 9;
    cfsetspeed(&t, B2400);
    EXPECT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
    return settings_of(fd);
}

inline bool same_line(const termios& x, const termios& y) {
    return x.c_cflag == y.c_cflag && x.c_iflag == y.c_iflag && x.c_oflag == y.c_oflag &&
           x.c_lflag == y.c_lflag && x.c_cc[VMIN] == y.c_cc[VMIN] && x.c_cc[VTIME] == y.c_cc[VTIME];
}

// The device's line: 57600 bit/s, 8N1, raw, reads waiting for one byte.
inline bool at_line_settings(int fd) {
    const termios t = settings_of(fd);
    return t.c_cflag == tcflag_t(B57600 | CS8 | CLOCAL | CREAD) && t.c_iflag == IGNPAR &&
           t.c_oflag == 0 && t.c_lflag == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

} // namespace vantle::test
