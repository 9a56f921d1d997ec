// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_link.hpp"
#include "support/baud_rate_check.hpp"
#include "support/closed_now.hpp"
#include "support/pty_pair.hpp"
#include "support/termios_check.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

namespace vantle {
namespace {

// What a pseudo-terminal can show of the system's own calls.
TEST(TerminalCalls, TheSystemsOnAPseudoTerminal) {
    test::PtyPair pty;
    TerminalCalls& calls = system_terminal_calls();
    const termios distinctive = test::make_distinctive(pty.slave.get());
    termios read_back{};
    EXPECT_FALSE(calls.get_settings(pty.slave.get(), read_back));
    EXPECT_TRUE(test::same_line(read_back, distinctive));
    termios line = read_back;
    cfmakeraw(&line);
    EXPECT_FALSE(calls.set_settings(pty.slave.get(), line));
    EXPECT_TRUE(test::same_line(test::settings_of(pty.slave.get()), line));

    pty.device_writes("unread");
    ASSERT_TRUE(pty.wait_until_queued(6));
    EXPECT_FALSE(calls.discard_input(pty.slave.get()));
    EXPECT_EQ(pty.queued_for_port(), 0u);

    // A pty has no modem lines; a break is taken and nothing closes.
    int lines = 0;
    EXPECT_TRUE(calls.get_modem_lines(pty.slave.get(), lines));
    EXPECT_TRUE(calls.raise_modem_lines(pty.slave.get(), TIOCM_DTR));
    EXPECT_TRUE(calls.lower_modem_lines(pty.slave.get(), TIOCM_DTR));
    EXPECT_FALSE(calls.send_break(pty.slave.get()));
    EXPECT_FALSE(calls.start_break(pty.slave.get()));
    EXPECT_FALSE(calls.end_break(pty.slave.get()));
    int unsent = -1;
    EXPECT_FALSE(calls.unsent_output(pty.slave.get(), unsent));
    EXPECT_EQ(unsent, 0); // a pty hands everything on at once
    pty.device_writes("x");
    EXPECT_TRUE(pty.wait_until_queued(1));

    // A rate between the standard speeds, and the rest of the line left as it was.
    const termios before_rate = test::settings_of(pty.slave.get());
    EXPECT_FALSE(calls.set_custom_rate(pty.slave.get(), 250000));
    EXPECT_EQ(test::rates_of(pty.slave.get()).output, 250000u);
    EXPECT_EQ(test::rates_of(pty.slave.get()).input, 250000u);
    termios same_speed = test::settings_of(pty.slave.get());
    same_speed.c_cflag =
        (same_speed.c_cflag & ~(CBAUD | CIBAUD)) | (before_rate.c_cflag & (CBAUD | CIBAUD));
    EXPECT_TRUE(test::same_line(same_speed, before_rate));
    EXPECT_EQ(calls.set_custom_rate(-1, 250000), std::errc::bad_file_descriptor);

    EXPECT_EQ(calls.get_settings(-1, read_back), std::errc::bad_file_descriptor);
}

// Stands in for the system, failing the one call it is told to fail, and keeps every setting
// applied.
class FailingCall : public TerminalCalls {
public:
    enum Which { none, get, discard, set };
    explicit FailingCall(Which which) : m_which(which) {}

    std::error_code get_settings(int fd, termios& settings) override {
        return m_which == get ? eio() : TerminalCalls::get_settings(fd, settings);
    }
    std::error_code set_settings(int fd, const termios& settings) override {
        applied.push_back(settings);
        return m_which == set ? eio() : TerminalCalls::set_settings(fd, settings);
    }
    std::error_code discard_input(int fd) override {
        return m_which == discard ? eio() : TerminalCalls::discard_input(fd);
    }

    std::vector<termios> applied;

private:
    static std::error_code eio() { return std::make_error_code(std::errc::io_error); }
    Which m_which;
};

// A port whose line calls fail still opens; what is given back at the close is what was saved,
// and nothing when nothing could be saved: settings of all zeros would apply B0 and drop DTR.
TEST(TerminalCalls, OnlySavedSettingsAreGivenBack) {
    const struct {
        const char* name;
        FailingCall::Which fails;
        bool saved;
    } cases[] = {
        {"nothing fails", FailingCall::none, true},
        {"reading the settings fails", FailingCall::get, false},
        {"discarding the input fails", FailingCall::discard, true},
        {"setting fails", FailingCall::set, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::PtyPair pty;
        const termios before = test::make_distinctive(pty.slave.get());
        FailingCall calls(c.fails);
        SerialLink link({.terminal_calls = &calls});
        ASSERT_FALSE(link.open(pty.slave_path));
        EXPECT_EQ(link.saved_settings().has_value(), c.saved);
        ASSERT_EQ(calls.applied.size(), 1u);
        EXPECT_TRUE(test::same_line(calls.applied[0], line_settings()));

        const std::error_code closed = test::closed_now(link).settings_error;
        EXPECT_EQ(closed == std::errc::io_error, c.fails == FailingCall::set) << closed.message();
        ASSERT_EQ(calls.applied.size(), c.saved ? 2u : 1u);
        if (c.saved) {
            EXPECT_TRUE(test::same_line(calls.applied[1], before));
        }
        for (const termios& t : calls.applied)
            EXPECT_NE(cfgetospeed(&t), speed_t(B0));
    }
}

} // namespace
} // namespace vantle
