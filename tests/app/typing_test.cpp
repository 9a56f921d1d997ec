// SPDX-License-Identifier: GPL-3.0-or-later
// "Type into the Device": keys pressed through X into the real window, read as bytes on the pty's
// master; the console's own shortcuts on Ctrl+Shift meanwhile; pastes as typed; and the ways in
// and out of the mode.
#include "support/keyboard_fixture.hpp"

#include <string>
#include <vector>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

class Typing : public test::KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        keys.press(XK_d, {XK_Control_L, XK_Shift_L});
        ASSERT_TRUE(pump_until([&] { return window().console().canvas().has_focus(); }));
        ASSERT_TRUE(window().sending().typing());
    }
    // Presses `key` with `held`, and returns what the device got of it.
    Bytes sent_by(KeySym key, std::initializer_list<KeySym> held, std::size_t expected) {
        keys.press(key, held);
        Bytes got = received_by(a, expected, 2s);
        const Bytes more = a.device_drain(10ms);
        got.insert(got.end(), more.begin(), more.end());
        return got;
    }
};

// The whole key map through X, the window and the pty: each key as xterm sends it.
TEST_F(Typing, EachKeyGoesToTheDeviceAsXtermSendsIt) {
    const KeySym ctrl = XK_Control_L;
    const KeySym shift = XK_Shift_L;
    const KeySym alt = XK_Alt_L;
    struct Case {
        KeySym key;
        std::vector<KeySym> held;
        std::string sent;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {XK_a, {}, "a"},
        {XK_a, {shift}, "A"},
        {XK_1, {shift}, "!"},
        {XK_space, {}, " "},
        {XK_Return, {}, "\r"},
        {XK_KP_Enter, {}, "\r"},
        {XK_BackSpace, {}, "\x7f"},
        {XK_Tab, {}, "\t"},
        {XK_Tab, {shift}, "\x1b[Z"},
        {XK_Escape, {}, "\x1b"},
        // Every Ctrl+letter is the device's, the console's own shortcuts among them.
        {XK_c, {ctrl}, "\x03"},
        {XK_d, {ctrl}, "\x04"},
        {XK_f, {ctrl}, "\x06"},
        {XK_l, {ctrl}, "\x0c"},
        {XK_s, {ctrl}, "\x13"},
        {XK_r, {ctrl}, "\x12"},
        {XK_b, {ctrl}, "\x02"},
        {XK_a, {ctrl}, "\x01"},
        {XK_z, {ctrl}, "\x1a"},
        {XK_2, {ctrl, shift}, "\0"s}, // Ctrl+@
        {XK_bracketleft, {ctrl}, "\x1b"},
        {XK_backslash, {ctrl}, "\x1c"},
        {XK_bracketright, {ctrl}, "\x1d"},
        {XK_6, {ctrl, shift}, "\x1e"},     // Ctrl+^
        {XK_minus, {ctrl, shift}, "\x1f"}, // Ctrl+_
        {XK_x, {alt}, "\x1bx"},
        {XK_x, {alt, shift}, "\x1bX"},
        {XK_c, {alt, ctrl}, "\x1b\x03"},
        {XK_Up, {}, "\x1b[A"},
        {XK_Down, {}, "\x1b[B"},
        {XK_Right, {}, "\x1b[C"},
        {XK_Left, {}, "\x1b[D"},
        {XK_Up, {ctrl}, "\x1b[1;5A"},
        {XK_Left, {shift}, "\x1b[1;2D"},
        {XK_Home, {}, "\x1b[H"},
        {XK_End, {}, "\x1b[F"},
        {XK_Insert, {}, "\x1b[2~"},
        {XK_Delete, {}, "\x1b[3~"},
        {XK_Page_Up, {}, "\x1b[5~"},
        {XK_Page_Down, {}, "\x1b[6~"},
        {XK_F1, {}, "\x1bOP"},
        {XK_F2, {}, "\x1bOQ"},
        {XK_F3, {}, "\x1bOR"},
        {XK_F4, {}, "\x1bOS"},
        {XK_F5, {}, "\x1b[15~"},
        {XK_F6, {}, "\x1b[17~"},
        {XK_F7, {}, "\x1b[18~"},
        {XK_F8, {}, "\x1b[19~"},
        {XK_F9, {}, "\x1b[20~"},
        {XK_F10, {}, "\x1b[21~"},
        {XK_F11, {}, "\x1b[23~"},
        {XK_F12, {}, "\x1b[24~"},
        {XK_F5, {ctrl}, "\x1b[15;5~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XKeysymToString(c.key) + std::string(c.held.empty() ? "" : " with modifiers"));
        std::initializer_list<KeySym> none{};
        Bytes got;
        switch (c.held.size()) {
        case 0:
            got = sent_by(c.key, none, c.sent.size());
            break;
        case 1:
            got = sent_by(c.key, {c.held[0]}, c.sent.size());
            break;
        default:
            got = sent_by(c.key, {c.held[0], c.held[1]}, c.sent.size());
            break;
        }
        EXPECT_EQ(got, bytes_of(c.sent));
    }
    // Nothing of the console's own came of them: no find bar, no break, no chooser, the lines
    // as they were, the view's text and the command line untouched.
    EXPECT_FALSE(window().find_bar().get_search_mode());
    EXPECT_TRUE(shown_dialogs().empty());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(window().command_entry().get_text(), "");
    EXPECT_TRUE(window().console().canvas().has_focus());

    // Enter sends a text mode's ending; Backspace sends BS when chosen.
    window().sending().send_as_box().set_active_id("crlf");
    EXPECT_EQ(sent_by(XK_Return, {}, 2), bytes_of("\r\n"));
    window().sending().send_as_box().set_active_id("none");
    EXPECT_EQ(sent_by(XK_Return, {}, 1), bytes_of("\r"));
    window().activate("backspace-sends-bs");
    EXPECT_EQ(sent_by(XK_BackSpace, {}, 1), bytes_of("\b"));
    EXPECT_EQ(sent_by(XK_BackSpace, {ctrl}, 1), bytes_of("\x7f"));
}

// The console's own keys move to Ctrl+Shift meanwhile, and do what they do, sending nothing.
TEST_F(Typing, TheConsolesOwnKeysAreOnCtrlShift) {
    a.device_writes("boot> ");
    ASSERT_TRUE(pump_until([&] { return console_text() == "boot> "; }));

    keys.press(XK_a, {XK_Control_L, XK_Shift_L});
    EXPECT_TRUE(pump_until([&] { return window().console().selected_text() == "boot> "; }));
    keys.press(XK_c, {XK_Control_L, XK_Shift_L});
    EXPECT_TRUE(pump_until([&] { return Gtk::Clipboard::get()->wait_for_text() == "boot> "; }));

    keys.press(XK_f, {XK_Control_L, XK_Shift_L});
    // Its entry takes keys once it is realized, at the next frame.
    ASSERT_TRUE(pump_until([&] {
        return window().find_bar().get_search_mode() && window().get_focus() &&
               window().get_focus()->get_realized() && !window().console().canvas().has_focus();
    }));
    keys.press(XK_Escape);
    ASSERT_TRUE(pump_until([&] { return !window().find_bar().get_search_mode(); }));
    EXPECT_TRUE(pump_until([&] { return window().console().canvas().has_focus(); }))
        << "the keyboard goes back to the view, not to the command line";

    keys.press(XK_l, {XK_Control_L, XK_Shift_L});
    EXPECT_TRUE(pump_until([&] { return console_text().empty(); }));
    EXPECT_TRUE(a.device_drain(50ms).empty());

    // The shortcuts window lists this set first, and the menus show its keys.
    keys.press(XK_question, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(pump_until(
        [&] { return window().shortcuts_window() && window().shortcuts_window()->get_visible(); }));
    Glib::ustring section;
    window().shortcuts_window()->get_property("section-name", section);
    EXPECT_EQ(section, "typing");
    window().shortcuts_window()->hide();
    EXPECT_TRUE(a.device_drain(50ms).empty());
}

// A paste goes out as typed: its line breaks as Enter sends them; one that a zero byte would cut
// is refused whole.
TEST_F(Typing, APasteGoesOutAsTyped) {
    Gtk::Clipboard::get()->set_text("setenv a 1\nboot");
    const std::string typed = "setenv a 1\rboot";
    keys.press(XK_v, {XK_Control_L, XK_Shift_L});
    EXPECT_EQ(received_by(a, typed.size()), bytes_of(typed));
    keys.press(XK_Insert, {XK_Shift_L});
    EXPECT_EQ(received_by(a, typed.size()), bytes_of(typed));
    // The context menu's Paste.
    Gtk::Menu& menu = window().console().context_menu();
    for (Gtk::Widget* item : menu.get_children())
        if (auto* paste = dynamic_cast<Gtk::MenuItem*>(item);
            paste && paste->get_label() == "_Paste")
            paste->activate();
    EXPECT_EQ(received_by(a, typed.size()), bytes_of(typed));

    Gtk::Clipboard::get()->set(
        {Gtk::TargetEntry("UTF8_STRING")},
        [](Gtk::SelectionData& data, guint) {
            const std::string bytes("ls\0-la\n", 7);
            data.set("UTF8_STRING", 8, reinterpret_cast<const guint8*>(bytes.data()),
                     static_cast<int>(bytes.size()));
        },
        [] {});
    keys.press(XK_v, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(pump_until([&] { return !messages().empty(); }));
    EXPECT_NE(messages()[0].find("zero byte"), std::string::npos) << messages()[0];
    EXPECT_TRUE(a.device_drain(50ms).empty());
}

// In and out: its shortcut, its toggle, a click on the command line. Meanwhile the command line
// is greyed and its tooltip says where the keys go; the menu item shows the state.
TEST_F(Typing, ItsShortcutItsToggleOrAClickOnTheCommandLineEndIt) {
    Gtk::Entry& entry = window().command_entry();
    Gtk::ToggleButton& toggle = window().sending().typing_toggle();
    auto on = [&](bool typing) {
        EXPECT_TRUE(pump_until([&] { return window().sending().typing() == typing; }));
        EXPECT_EQ(toggle.get_active(), typing);
        EXPECT_EQ(entry.get_sensitive(), !typing);
        if (typing) {
            EXPECT_NE(entry.get_tooltip_text().find("Keys go to the device"), std::string::npos);
        }
        EXPECT_TRUE(pump_until(
            [&] { return typing ? window().console().canvas().has_focus() : entry.has_focus(); }));
    };
    on(true);
    keys.press(XK_d, {XK_Control_L, XK_Shift_L});
    on(false);
    // Typed now, it is a command line's.
    keys.type("ab");
    EXPECT_TRUE(pump_until([&] { return entry.get_text() == "ab"; }));
    EXPECT_TRUE(a.device_drain(30ms).empty());

    toggle.clicked();
    on(true);
    keys.type("x");
    EXPECT_EQ(received_by(a, 1), bytes_of("x"));
    toggle.clicked();
    on(false);

    // A click on the greyed command line.
    window().activate("type-into-device");
    on(true);
    int x = 0, y = 0;
    entry.get_window()->get_origin(x, y);
    const Gtk::Allocation box = entry.get_allocation();
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeMotionEvent(display, -1, x + box.get_x() + 20, y + box.get_y() + 5, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(pump_until([&] { return !window().sending().typing(); }));
    on(false);
    EXPECT_EQ(entry.get_text(), "ab");
}

// The keys follow what the device asked for: application cursor keys from CSI ? 1 h until
// CSI ? 1 l, a port opened again or Clear; bracketed paste from CSI ? 2004 h likewise.
TEST_F(Typing, TheKeysFollowTheModesTheDeviceSets) {
    // The device writes `sequence`; the console has read it once its modes are `cursor` and
    // `paste`.
    auto device_sets = [&](const std::string& sequence, bool cursor, bool paste) {
        a.device_writes(sequence);
        ASSERT_TRUE(pump_until([&] {
            const DeviceModes modes = window().console().device_modes();
            return modes.application_cursor_keys == cursor && modes.bracketed_paste == paste;
        }));
    };
    auto up = [&] { return sent_by(XK_Up, {}, 3); };
    EXPECT_EQ(up(), bytes_of("\x1b[A"));
    device_sets("prompt \x1b[?1h", true, false);
    EXPECT_EQ(up(), bytes_of("\x1bOA"));
    EXPECT_EQ(sent_by(XK_Home, {}, 3), bytes_of("\x1bOH"));
    EXPECT_EQ(sent_by(XK_Up, {XK_Control_L}, 6), bytes_of("\x1b[1;5A")) << "modified: no SS3";
    device_sets("\x1b[?1l", false, false);
    EXPECT_EQ(up(), bytes_of("\x1b[A"));
    device_sets("\x1b[?1h", true, false);
    keys.press(XK_l, {XK_Control_L, XK_Shift_L}); // Clear
    ASSERT_TRUE(
        pump_until([&] { return !window().console().device_modes().application_cursor_keys; }));
    EXPECT_EQ(up(), bytes_of("\x1b[A"));
    device_sets("\x1b[?1h", true, false);
    button_a().clicked(); // opened afresh
    ASSERT_TRUE(
        pump_until([&] { return !window().console().device_modes().application_cursor_keys; }));
    ASSERT_TRUE(pump_until([&] { return window().console().canvas().has_focus(); }));
    EXPECT_EQ(up(), bytes_of("\x1b[A"));

    Gtk::Clipboard::get()->set_text("a\nb");
    device_sets("\x1b[?2004h", false, true);
    keys.press(XK_v, {XK_Control_L, XK_Shift_L});
    const std::string bracketed = "\x1b[200~a\rb\x1b[201~";
    EXPECT_EQ(received_by(a, bracketed.size()), bytes_of(bracketed));
    device_sets("\x1b[?2004l", false, false);
    keys.press(XK_v, {XK_Control_L, XK_Shift_L});
    EXPECT_EQ(received_by(a, 3), bytes_of("a\rb"));
}

} // namespace
} // namespace vantle
