// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/baud_rate.hpp"
#include "link/serial_port.hpp"
#include "support/baud_rate_check.hpp"
#include "support/pty_pair.hpp"
#include "support/termios_check.hpp"

#include <gtest/gtest.h>

namespace vantle {
namespace {

// Follows a baud rate from the text a user writes, through its termios constant, to the line of a
// port opened on a pty. Text counts as a rate only if it is all decimal digits, with a value from
// 1200 to 4000000; leading zeros are allowed, so "0115200" gives 115200. A rate may parse and
// still have no constant, as 250000 does, and a port must open at it all the same.
TEST(BaudRate, WhatTheUserMayWrite) {
    const struct {
        const char* text;
        std::optional<unsigned> rate;
    } cases[] = {
        {"57600", 57600},           {"1200", 1200},
        {"4000000", 4000000},       {"250000", 250000},
        {"0115200", 115200},        {"1199", std::nullopt},
        {"4000001", std::nullopt},  {"0", std::nullopt},
        {"", std::nullopt},         {"fast", std::nullopt},
        {"9600baud", std::nullopt}, {"9600.5", std::nullopt},
        {" 9600", std::nullopt},    {"9600 ", std::nullopt},
        {"+9600", std::nullopt},    {"-9600", std::nullopt},
        {"0x2580", std::nullopt},   {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_rate(c.text), c.rate) << '"' << c.text << '"';
}

// The match is exact, never the nearest: 1200 gives B1200 while 1201 gives nothing.
TEST(BaudRate, TheStandardOnesHaveASpeedTheOthersNone) {
    const struct {
        unsigned rate;
        std::optional<speed_t> speed;
    } cases[] = {
        {1200, B1200},          {9600, B9600},        {57600, B57600},
        {115200, B115200},      {921600, B921600},    {4000000, B4000000},
        {250000, std::nullopt}, {1201, std::nullopt}, {3999999, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(standard_speed(c.rate), c.speed) << c.rate;
}

// The pty reports the rate asked for, standard or not; all the rest of the line is the device's
// line, and the earlier settings come back at the close.
TEST(BaudRate, APortOpensAtTheRateAskedAndGivesItBack) {
    for (const unsigned rate : {57600u, 1200u, 115200u, 4000000u, 250000u, 1234567u}) {
        SCOPED_TRACE(rate);
        test::PtyPair pty;
        // Taken before the open, since the open changes the line and the restore is compared with
        // this.
        const termios before = test::make_distinctive(pty.slave.get());
        std::error_code error;
        OpenedPort port = open_port(pty.slave_path, error, {.rate = rate});
        ASSERT_FALSE(error) << error.message();

        EXPECT_EQ(test::rates_of(pty.slave.get()).output, rate);
        EXPECT_EQ(test::rates_of(pty.slave.get()).input, rate);
        const termios applied = test::settings_of(pty.slave.get());
        // 250000 and 1234567 have no constant, so for them the numeric rates above are the only
        // check of the speed.
        if (const auto speed = standard_speed(rate)) {
            EXPECT_EQ(cfgetospeed(&applied), *speed);
            EXPECT_EQ(cfgetispeed(&applied), *speed);
        }
        termios expected = line_settings();
        expected.c_cflag &= ~CBAUD;
        termios without_speed = applied;
        // The speed bits differ with the rate, so both sides drop them before the flags are
        // compared.
        without_speed.c_cflag &= ~(CBAUD | CIBAUD);
        EXPECT_TRUE(test::same_line(without_speed, expected));

        EXPECT_FALSE(restore_port_settings(port.fd.get(), port.saved_settings));
        EXPECT_TRUE(test::same_line(test::settings_of(pty.slave.get()), before));
        // 2400 is not among the rates of the loop, so it cannot be left over from the open.
        EXPECT_EQ(test::rates_of(pty.slave.get()).output, 2400u);
    }
}

// Without a rate asked for, the line is what it always was, flag for flag.
TEST(BaudRate, TheDefaultIsTheDevicesLine) {
    const termios line = line_settings();
    EXPECT_EQ(line.c_cflag, tcflag_t(014261));
    EXPECT_TRUE(test::same_line(line, line_settings(default_rate)));
    EXPECT_EQ(line_summary_at(default_rate), line_summary);
    EXPECT_EQ(line_summary_at(250000), "250000 8N1");
}

} // namespace
} // namespace vantle
