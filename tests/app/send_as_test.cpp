// SPDX-License-Identifier: GPL-3.0-or-later
// "Send as": the command line's lines as text with the ending chosen, typed through X into the
// real window and read on the pty's master, escapes in text, the pause after each line, and the
// bound of what may wait for the device.
#include "protocol/command_line.hpp"
#include "support/keyboard_fixture.hpp"

#include <string>
#include <vector>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

class SendAsText : public test::KeyboardFixture {
protected:
    // As the user chooses it beside the command line.
    void choose(SendAs mode) {
        window().sending().send_as_box().set_active_id(std::string(send_as_choice(mode).name));
    }
    Bytes received(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        return received_by(a, count, timeout);
    }
    Gtk::Entry& entry() { return window().command_entry(); }
};

// Each text mode through the keyboard: a line, an empty line, a line far past a command's 253
// bytes, and a paste of several lines, each with the mode's ending and in order.
TEST_F(SendAsText, EachModeSendsTheLinesWithItsEnding) {
    struct Case {
        SendAs mode;
        const char* ending;
        const char* status; // ends the status line
    };
    const Case cases[] = {
        {SendAs::lf, "\n", " · text + LF"},
        {SendAs::cr, "\r", " · text + CR"},
        {SendAs::crlf, "\r\n", " · text + CR LF"},
        {SendAs::none, "", " · text only"},
    };
    const std::string long_line(300, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        choose(c.mode);
        EXPECT_TRUE(window().status().get_text().raw().ends_with(c.status))
            << window().status().get_text();
        const std::string e = c.ending;

        keys.type("help");
        keys.press(XK_Return);
        EXPECT_EQ(received(4 + e.size()), bytes_of("help" + e));
        EXPECT_EQ(entry().get_text(), "");

        keys.press(XK_Return);
        if (!e.empty()) {
            EXPECT_EQ(received(e.size()), bytes_of(e));
        }

        entry().set_text(long_line);
        keys.press(XK_Return);
        EXPECT_EQ(received(long_line.size() + e.size()), bytes_of(long_line + e));

        Gtk::Clipboard::get()->set_text("setenv a 1\r\nsetenv b 2\nboot");
        keys.press(XK_v, {XK_Control_L});
        ASSERT_TRUE(pump_until([&] { return !entry().get_text().empty(); }));
        keys.press(XK_Return);
        const std::string all = "setenv a 1" + e + "setenv b 2" + e + "boot" + e;
        EXPECT_EQ(received(all.size()), bytes_of(all));
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(a.device_drain(20ms).empty());
    }
    // Back to a device command: the line is framed again, and the status line says no mode.
    choose(SendAs::command);
    keys.type("ver");
    keys.press(XK_Return);
    EXPECT_EQ(received(command_line_frame("ver").size()), command_line_frame("ver"));
    EXPECT_EQ(window().status().get_text().raw().find("text"), std::string::npos);
}

// The history keeps what was typed; a line recalled goes out in the mode chosen now.
TEST_F(SendAsText, ARecalledLineGoesOutInTheModeChosenNow) {
    choose(SendAs::crlf);
    keys.type("printenv");
    keys.press(XK_Return);
    EXPECT_EQ(received(10), bytes_of("printenv\r\n"));
    choose(SendAs::command);
    keys.press(XK_Up);
    ASSERT_TRUE(pump_until([&] { return entry().get_text() == "printenv"; }));
    keys.press(XK_Return);
    EXPECT_EQ(received(command_line_frame("printenv").size()), command_line_frame("printenv"));
    choose(SendAs::lf);
    keys.press(XK_Up);
    ASSERT_TRUE(pump_until([&] { return entry().get_text() == "printenv"; }));
    keys.press(XK_Return);
    EXPECT_EQ(received(9), bytes_of("printenv\n"));
}

// With Escapes in Text, \xNN and the others stand for their bytes; a backslash that stands for
// nothing refuses the whole text, which stays. Without it, a backslash is a backslash.
TEST_F(SendAsText, EscapesInTextStandForTheirBytes) {
    choose(SendAs::cr);
    struct Case {
        bool escapes;
        std::string typed;
        std::string sent; // empty: refused
        const char* said = nullptr;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {true, R"(\x03)", "\x03\r"},
        {true, R"(a\tb\\c\x00)", "a\tb\\c\0\r"s},
        {true, R"(run\r\nx)", "run\r\nx\r"},
        {true, "ok\nbad \\q\nok", "", "Line 2 of 3 has \"\\q\" at character 5"},
        {true, R"(\x4)", "", "The line has \"\\x4\" at character 1"},
        {false, R"(\x03\q)", "\\x03\\q\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (window().sending().escapes_in_text() != c.escapes)
            window().activate("escapes-in-text");
        enter(c.typed);
        if (c.sent.empty()) {
            EXPECT_EQ(entry().get_text(), c.typed);
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_NE(messages()[0].find(c.said), std::string::npos) << messages()[0];
            EXPECT_TRUE(a.device_drain(50ms).empty());
            dismiss_messages();
            continue;
        }
        EXPECT_EQ(received(c.sent.size()), bytes_of(c.sent));
        EXPECT_TRUE(messages().empty());
    }
}

// --line-delay: each line is followed by its pause, on a timer, while the window goes on; lines
// that wait go back into the command line when the user stops them or the port closes.
TEST_F(SendAsText, EachLineWaitsItsPauseAndWhatWaitsComesBack) {
    constexpr auto pause = 80ms;
    app->text_sending().set_line_delay(pause.count());
    choose(SendAs::lf);
    const Clock::time_point entered = Clock::now();
    enter("one\ntwo\nthree\nfour");
    std::vector<Clock::time_point> arrived;
    std::string got;
    bool spoke = false;
    ASSERT_TRUE(pump_until([&] {
        const Bytes more = a.device_reads(SIZE_MAX, 0ms);
        for (std::uint8_t b : more)
            if (b == '\n')
                arrived.push_back(Clock::now());
        got.append(more.begin(), more.end());
        // The device is heard meanwhile.
        if (arrived.size() == 1 && !std::exchange(spoke, true))
            a.device_writes("heard\n");
        return arrived.size() == 4;
    }));
    EXPECT_EQ(got, "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(console_text(), "heard\n");
    // Line i cannot go out before i pauses have passed since Enter. Measured from Enter, not from
    // the line before, since a line seen late here would make the next gap look short.
    for (std::size_t i = 1; i < arrived.size(); ++i)
        EXPECT_GE(arrived[i] - entered, static_cast<int>(i) * pause - 5ms) << "line " << i + 1;
    // The pause follows the last line too: what is entered now waits for its end.
    enter("five");
    EXPECT_TRUE(a.device_drain(20ms).empty());
    EXPECT_EQ(received(5), bytes_of("five\n"));

    // Stopped: what had not gone out is back, before what was typed since.
    enter("a\nb\nc");
    EXPECT_EQ(received(2), bytes_of("a\n"));
    EXPECT_TRUE(window().status().get_text().raw().ends_with("1 of 3 lines sent"))
        << window().status().get_text();
    entry().set_text("typed since");
    window().activate("stop-sending");
    EXPECT_EQ(entry().get_text(), "b\nc\ntyped since");
    EXPECT_FALSE(window().status().get_text().raw().ends_with("lines sent"));
    pump_for(2 * pause);
    EXPECT_TRUE(a.device_drain(20ms).empty());

    // The port closed: the same, with a message.
    entry().set_text("x\ny");
    pump_for(2 * pause);
    entry().activate();
    EXPECT_EQ(received(2), bytes_of("x\n"));
    button_b().set_active(true);
    EXPECT_EQ(entry().get_text(), "y");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("The line not yet sent is back in the command line"),
              std::string::npos)
        << messages()[0];
    pump_for(2 * pause);
    EXPECT_TRUE(b.device_drain(20ms).empty());
}

// A command's 253 bytes are no limit for text, but what may wait for a device that does not
// read is: past it, the line is refused and stays.
TEST_F(SendAsText, AllThatMayWaitForTheDeviceIsBounded) {
    choose(SendAs::none);
    const std::string line(60000, 't');
    int sent = 0;
    for (; sent < 40 && messages().empty(); ++sent)
        enter(line);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("1 MiB wait for it"), std::string::npos) << messages()[0];
    EXPECT_EQ(entry().get_text(), line);
    EXPECT_GT(sent, 15);
    // Once the device reads, every line that was taken arrives whole.
    const Bytes all = received(static_cast<std::size_t>(sent - 1) * line.size(), 20s);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(sent - 1) * line.size());
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](std::uint8_t b) { return b == 't'; }));
}

} // namespace
} // namespace vantle
