// SPDX-License-Identifier: GPL-3.0-or-later
// Where the keyboard is once a chooser or the transfer window has closed: back in the command
// line, as after a port is chosen, so what is typed next is a command.
#include "protocol/command_line.hpp"
#include "support/console_fixture.hpp"
#include "support/keys.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::press_key;
using test::pump_until;

class Focus : public test::OpenConsoleFixture {
protected:
    // The chooser that is up, once it is.
    Gtk::FileChooserDialog& open_chooser() {
        EXPECT_TRUE(pump_until([&] { return choosers().count() == 1; }));
        return choosers().chooser(0);
    }
    // A transfer whose window is up, the device having asked for its first block.
    void transfer_window_up() {
        const fs::path file = dir / "notes.txt";
        std::ofstream(file) << std::string(3000, 'n');
        transfer().on_file_chosen(file.string());
        a.device_drain(50ms);
        a.device_writes("send 0\r\n");
        ASSERT_TRUE(pump_until([&] { return window().transfer_window().get_visible(); }));
        a.device_drain(50ms);
    }
};

TEST_F(Focus, AClosedChooserOrTransferWindowGivesTheKeyboardBackToTheCommandLine) {
    struct Case {
        const char* name;
        std::function<void()> open_and_close;
    };
    Gtk::Button& send = window().send_button();
    const Case cases[] = {
        {"Send, then Cancel",
         [&] {
             press_key(window(), GDK_KEY_Return); // on "Send"
             open_chooser().response(Gtk::RESPONSE_CANCEL);
         }},
        {"Send, then the window manager's close",
         [&] {
             press_key(window(), GDK_KEY_space);
             open_chooser().response(Gtk::RESPONSE_DELETE_EVENT);
         }},
        {"Save Text, then Cancel",
         [&] {
             press_key(window(), GDK_KEY_s, GDK_CONTROL_MASK);
             open_chooser().response(Gtk::RESPONSE_CANCEL);
         }},
        {"Record to File, then Cancel",
         [&] {
             press_key(window(), GDK_KEY_r, GDK_CONTROL_MASK);
             open_chooser().response(Gtk::RESPONSE_CANCEL);
         }},
        {"the transfer window's Ok",
         [&] {
             transfer_window_up();
             send.grab_focus(); // where a click on "Send" leaves it
             window().transfer_window().ok_button().clicked();
         }},
        {"the transfer window closed by the window manager",
         [&] {
             transfer_window_up();
             send.grab_focus();
             window().transfer_window().close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send.grab_focus();
        ASSERT_EQ(window().get_focus(), &send);
        c.open_and_close();
        ASSERT_TRUE(pump_until(
            [&] { return choosers().count() == 0 && !window().transfer_window().get_visible(); }));
        EXPECT_EQ(window().get_focus(), &window().command_entry());
        if (window().has_toplevel_focus()) {
            EXPECT_TRUE(window().command_entry().has_focus());
        }

        // Typed, and Enter: a command, not another chooser.
        for (guint key : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_c, GDK_KEY_Return})
            press_key(window(), key);
        const std::vector<std::uint8_t> frame = command_line_frame("abc");
        EXPECT_EQ(a.device_reads(frame.size(), 2s), frame);
        EXPECT_EQ(choosers().count(), 0u);
        EXPECT_EQ(window().command_entry().get_text(), "");
        transfer().end();
    }
}

// Tab goes through every control in turn and back to the command line, Shift+Tab the other way;
// a message's text and close button are among them while it shows. Into the port buttons Tab
// goes to the chosen one (here a pty); the arrow keys go among them. Nothing is chosen on the way.
TEST_F(Focus, TabReachesEveryControlInTurn) {
    struct Case {
        const char* name;
        bool message;
        bool backwards;
    };
    const Case cases[] = {
        {"Tab", false, false},
        {"Shift+Tab", false, true},
        {"Tab with a message up", true, false},
    };
    auto named = [&](Gtk::Widget* focus) -> std::string {
        const std::pair<Gtk::Widget*, const char*> controls[] = {
            {&window().send_button(), "Send"},
            {&window().get_button(), "Get"},
            {&button_a(), "port A"},
            {&window().other_port_button(), "Other Port"},
            {&window().menu_button(), "menu"},
            {&window().console().canvas(), "view"},
            {&window().command_entry(), "command"},
            {&window().sending().typing_toggle(), "typing"}};
        for (const auto& [control, name] : controls)
            if (focus == control)
                return name;
        if (focus && focus->is_ancestor(window().sending().send_as_box()))
            return "send as";
        if (focus && focus->is_ancestor(window().messages().bar()))
            return dynamic_cast<Gtk::Button*>(focus) ? "message's close" : "message's text";
        return focus ? "a " + std::string(G_OBJECT_TYPE_NAME(focus->gobj())) : "nothing";
    };
    // GTK moves the focus on only in the window that has the keyboard; a display of this test's
    // own has no other window to take it.
    window().present();
    ASSERT_TRUE(pump_until([&] { return window().has_toplevel_focus(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message)
            window().messages().show("A message", "With a second line.");
        else
            window().messages().close_bar();
        std::vector<std::string> expected = {"send as", "typing",     "Send", "Get",
                                             "port A",  "Other Port", "menu", "view"};
        if (c.message)
            expected.insert(expected.begin() + 2,
                            {"message's text", "message's text", "message's close"});
        if (c.backwards)
            std::reverse(expected.begin(), expected.end());
        expected.push_back("command");

        window().focus_command_line();
        std::vector<std::string> reached;
        while (reached.size() < 20 && (reached.empty() || reached.back() != "command")) {
            if (c.backwards)
                press_key(window(), GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK);
            else
                press_key(window(), GDK_KEY_Tab);
            reached.push_back(named(window().get_focus()));
        }
        EXPECT_EQ(reached, expected);
        EXPECT_TRUE(button_a().get_active());
        EXPECT_EQ(port().link().path(), a.slave_path);
    }
}

} // namespace
} // namespace vantle
