// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/console_fixture.hpp"
#include "support/keys.hpp"
#include "support/termios_check.hpp"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_until;

using test::at_line_settings;
using test::make_distinctive;
using test::same_line;
using test::settings_of;

using PortSelection = test::ConsoleFixture;

TEST_F(PortSelection, StartsWithNoPortAndRunsOnlyTheActiveButton) {
    const termios a_before = make_distinctive(a.slave.get());
    const termios b_before = make_distinctive(b.slave.get());
    EXPECT_FALSE(port().is_open());

    button_a().set_active(true);
    ASSERT_TRUE(port().is_open());
    EXPECT_EQ(port().link().path(), a.slave_path);
    EXPECT_TRUE(at_line_settings(a.slave.get()));
    EXPECT_TRUE(same_line(settings_of(b.slave.get()), b_before));

    // Choosing B switches A off; GTK's "clicked" on A then must not reopen A, which would discard
    // what the device on A has sent meanwhile (the test's own descriptor keeps A's queue alive).
    a.device_writes("unread");
    ASSERT_TRUE(a.wait_until_queued(6));
    button_b().set_active(true);
    char queued[16] = {};
    ::fcntl(a.slave.get(), F_SETFL, O_NONBLOCK);
    EXPECT_EQ(std::string(queued, std::max<ssize_t>(0, ::read(a.slave.get(), queued, 16))),
              "unread");
    EXPECT_EQ(port().link().path(), b.slave_path);
    EXPECT_TRUE(same_line(settings_of(a.slave.get()), a_before));
    EXPECT_TRUE(at_line_settings(b.slave.get()));

    // The port works: the device's text reaches the console.
    b.device_writes("hello");
    EXPECT_TRUE(pump_until([&] { return console_text() == "hello"; }));
}

TEST_F(PortSelection, PressingTheOpenPortAgainReopensIt) {
    const termios b_before = make_distinctive(b.slave.get());
    button_b().set_active(true);
    // Bytes that wait unread when the port is opened afresh are discarded by the new open.
    b.device_writes("old");
    ASSERT_TRUE(b.wait_until_queued(3));
    button_b().clicked();
    ASSERT_TRUE(button_b().get_active());
    EXPECT_EQ(port().link().path(), b.slave_path);
    EXPECT_TRUE(at_line_settings(b.slave.get()));
    b.device_writes("new");
    EXPECT_TRUE(pump_until([&] { return console_text() == "new"; })) << console_text();
    // What it saves on the second open is what it gave back on the first close.
    ASSERT_TRUE(port().link().saved_settings());
    EXPECT_TRUE(same_line(*port().link().saved_settings(), b_before));
}

TEST_F(PortSelection, NoneAndGetLeaveTheOpenPortAlone) {
    button_a().set_active(true);
    window().none_button().set_active(true);
    window().get_button().clicked();
    ASSERT_TRUE(port().is_open());
    EXPECT_EQ(port().link().path(), a.slave_path);
    EXPECT_TRUE(at_line_settings(a.slave.get()));
    EXPECT_TRUE(shown_dialogs().empty());
    a.device_writes("still here");
    EXPECT_TRUE(pump_until([&] { return console_text() == "still here"; }));
}

TEST_F(PortSelection, PortThatCannotBeOpenedEndsTheProgramWith255) {
    const termios a_before = make_distinctive(a.slave.get());
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            port().select_port(a.slave_path);
            port().select_port("/nonexistent/vantle");
        },
        ::testing::ExitedWithCode(255), "^/nonexistent/vantle: No such file or directory\n");
    // The child gave A its settings back before it tried the missing port.
    EXPECT_TRUE(same_line(settings_of(a.slave.get()), a_before));
}

// The end of the program: closing the window ends the main loop and gives the open port back
// the settings it had before.
TEST_F(PortSelection, ClosingTheWindowRestoresTheOpenPort) {
    const termios a_before = make_distinctive(a.slave.get());
    const termios b_before = make_distinctive(b.slave.get());
    Glib::signal_idle().connect_once([&] {
        button_a().set_active(true);
        EXPECT_TRUE(at_line_settings(a.slave.get()));
        window().close();
    });
    EXPECT_EQ(app->run(make_application()), 0);
    EXPECT_TRUE(same_line(settings_of(a.slave.get()), a_before));
    EXPECT_TRUE(same_line(settings_of(b.slave.get()), b_before));
}

TEST_F(PortSelection, SigtermEndsTheProgramLikeClosingTheWindow) {
    const termios a_before = make_distinctive(a.slave.get());
    Glib::signal_idle().connect_once([&] {
        button_a().set_active(true);
        ::kill(::getpid(), SIGTERM);
    });
    EXPECT_EQ(app->run(make_application()), 0);
    EXPECT_TRUE(same_line(settings_of(a.slave.get()), a_before));
}

// Standard input is a terminal here, as it is when the console is started from a shell: a
// program that took descriptor 0 for "no port" would give it settings on the way out.
TEST_F(PortSelection, ClosingWithoutAPortTouchesNoTerminal) {
    const unique_fd saved_stdin(::dup(0));
    ASSERT_EQ(::dup2(a.slave.get(), 0), 0);
    const termios stdin_before = make_distinctive(0);
    const termios b_before = make_distinctive(b.slave.get());
    Glib::signal_idle().connect_once([&] { window().close(); });
    const int status = app->run(make_application());
    const termios stdin_after = settings_of(0);
    ::dup2(saved_stdin.get(), 0);

    EXPECT_EQ(status, 0);
    EXPECT_FALSE(port().is_open());
    EXPECT_TRUE(same_line(stdin_after, stdin_before));
    EXPECT_TRUE(same_line(settings_of(b.slave.get()), b_before));
}

// Only ptys behind these buttons: in a build where arrow keys choose, each key would open one.
TEST_F(PortSelection, ArrowKeysMoveTheFocusAndChooseNothing) {
    Gtk::RadioButton& none = window().none_button();
    struct Step {
        guint key;
        Gtk::Widget* focus;
    };
    const std::vector<Step> steps = {
        {GDK_KEY_Right, &button_a()}, {GDK_KEY_Right, &button_b()}, {GDK_KEY_Right, &none},
        {GDK_KEY_Left, &button_b()},  {GDK_KEY_Up, &button_a()},    {GDK_KEY_Down, &button_b()},
    };
    none.grab_focus();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i));
        test::press_key(window(), steps[i].key);
        EXPECT_EQ(window().get_focus(), steps[i].focus);
        EXPECT_FALSE(port().is_open());
        EXPECT_TRUE(none.get_active());
        EXPECT_FALSE(button_a().get_active() || button_b().get_active());
    }
}

// Space, Enter or a click chooses; then the focus is back in the entry, so the next key typed
// goes into the command and not to the port buttons.
TEST_F(PortSelection, AChoiceGivesTheFocusBackToTheEntry) {
    struct Choice {
        const char* name;
        Gtk::RadioButton* button;
        std::function<void()> press;
        std::string path;
    };
    const std::vector<Choice> choices = {
        {"space", &button_b(), [&] { test::press_key(window(), GDK_KEY_space); }, b.slave_path},
        {"enter", &button_a(), [&] { test::press_key(window(), GDK_KEY_Return); }, a.slave_path},
        {"click", &button_b(), [&] { button_b().clicked(); }, b.slave_path},
        {"none", &window().none_button(), [&] { test::press_key(window(), GDK_KEY_space); },
         b.slave_path},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        c.button->grab_focus();
        c.press();
        EXPECT_TRUE(c.button->get_active());
        EXPECT_EQ(port().link().path(), c.path);
        EXPECT_EQ(window().get_focus(), &window().command_entry());
    }
}

// Two consoles on one port: the second is refused, goes on without a port and says who has it;
// the first keeps every line the device sends. Refused again, it still shows one message.
TEST_F(PortSelection, ASecondConsoleOnTheSamePortIsRefused) {
    button_a().set_active(true);
    ASSERT_TRUE(port().is_open());

    ConsoleApp second({{"A", a.slave_path}});
    for (int i = 0; i < 3; ++i)
        second.window().port_button(0).clicked();
    EXPECT_FALSE(second.port().is_open());
    EXPECT_TRUE(second.window().none_button().get_active());
    EXPECT_EQ(second.window().status().get_text(), "No port");
    ASSERT_TRUE(second.window().messages().bar_shown());
    const std::string said = second.window().messages().bar_text();
    EXPECT_NE(said.find(a.slave_path + " is in use by another program"), std::string::npos) << said;

    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    a.device_writes(lines);
    EXPECT_TRUE(pump_until([&] { return console_text() == lines; })) << console_text();
    EXPECT_EQ(second.window().console().text(), "");
}

} // namespace
} // namespace vantle
