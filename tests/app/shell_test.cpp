// SPDX-License-Identifier: GPL-3.0-or-later
// The console against vantle-sim --shell, as on a board's shell: keys through X into the real
// window, the shell on the pty editing its line, and what it prints back in the view.
#include "sim/device.hpp"
#include "support/keyboard_fixture.hpp"

#include <unistd.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_until;

class Shell : public test::ConsoleFixture {
protected:
    void SetUp() override {
        a.slave.reset(); // A's line is open only while the console has it
        ConsoleFixture::SetUp();
        sim::Options options;
        options.shell = true;
        options.greeting = "board shell\r\n";
        device = std::make_unique<sim::Device>(unique_fd(::dup(a.master.get())), options);
        device->start();
        window().present();
        ASSERT_TRUE(pump_until([&] { return window().has_toplevel_focus(); }));
        button_a().set_active(true);
        ASSERT_TRUE(pump_until([&] { return console_text().ends_with("vantle> "); }))
            << console_text();
    }
    void TearDown() override {
        device.reset();
        ConsoleFixture::TearDown();
    }
    // The lines the shell ran, so far.
    std::vector<std::string> ran() {
        std::vector<std::string> lines;
        for (const sim::Event& e : device->events())
            if (e.kind == sim::Event::Kind::shell_line)
                lines.push_back(e.text);
        return lines;
    }
    bool shows(const std::string& tail) {
        return pump_until([&] { return console_text().ends_with(tail); });
    }

    std::unique_ptr<sim::Device> device;
    test::XKeys keys;
};

// Typed into the device: a line edited with the arrows, run, recalled and run again, completed
// with Tab, and one dropped with Ctrl+C; the shell's own redrawing shows as it would in a terminal.
TEST_F(Shell, EditedWithTheArrowsRecalledAndDroppedWithCtrlC) {
    EXPECT_TRUE(window().console().device_modes().application_cursor_keys);
    EXPECT_TRUE(window().console().device_modes().bracketed_paste);
    keys.press(XK_d, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(pump_until([&] { return window().console().canvas().has_focus(); }));

    keys.type("echo helo");
    keys.press(XK_Left);
    keys.type("l");
    EXPECT_TRUE(shows("vantle> echo hello")) << console_text();
    keys.press(XK_Return);
    EXPECT_TRUE(shows("echo hello\r\nhello\r\nvantle> ")) << console_text();

    keys.press(XK_Up);
    EXPECT_TRUE(shows("vantle> echo hello")) << console_text();
    keys.press(XK_BackSpace);
    keys.type("!");
    keys.press(XK_Return);
    EXPECT_TRUE(shows("hell!\r\nvantle> ")) << console_text();

    keys.type("hist");
    keys.press(XK_Tab);
    keys.press(XK_Return);
    EXPECT_TRUE(shows("  3  history \r\nvantle> ")) << console_text();

    keys.type("rm -rf /");
    keys.press(XK_c, {XK_Control_L});
    EXPECT_TRUE(shows("rm -rf /^C\r\nvantle> ")) << console_text();
    EXPECT_EQ(ran(), (std::vector<std::string>{"echo hello", "echo hell!", "history "}));

    // A paste goes in bracketed, so nothing of it runs before Enter.
    Gtk::Clipboard::get()->set_text("echo one\necho two");
    keys.press(XK_v, {XK_Control_L, XK_Shift_L});
    EXPECT_TRUE(shows("vantle> echo one echo two")) << console_text();
    EXPECT_EQ(ran().size(), 3u);
    keys.press(XK_Return);
    EXPECT_TRUE(shows("one echo two\r\nvantle> ")) << console_text();
}

// A line sent as text with CR: the shell runs it as typed at its prompt.
TEST_F(Shell, ALineSentAsTextIsRun) {
    window().sending().send_as_box().set_active_id("cr");
    enter("version");
    EXPECT_TRUE(shows("vantle-sim shell 1.0\r\nvantle> ")) << console_text();
    EXPECT_EQ(ran(), (std::vector<std::string>{"version"}));
}

} // namespace
} // namespace vantle
