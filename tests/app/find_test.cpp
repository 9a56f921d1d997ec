// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/console_fixture.hpp"
#include "support/keys.hpp"

#include <algorithm>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::press_key;
using test::pump_until;

class Find : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
    }

    // The device prints `text`; the view has drawn all of it.
    void device_prints(const std::string& text) {
        const std::size_t expected = console_text().size() + text.size();
        const std::string tail = text.substr(text.size() - std::min<std::size_t>(8, text.size()));
        a.device_writes(text);
        ASSERT_TRUE(pump_until([&] {
            return console_text().size() == expected && window().console().shows_end(tail);
        })) << console_text().size();
    }
    FindBar& bar() { return window().find_bar(); }
    // Types into the find bar and waits for its answer.
    void look_for(const std::string& text, const std::string& answer) {
        bar().entry().set_text(text);
        EXPECT_TRUE(pump_until([&] { return bar().result() == answer; }))
            << "\"" << text << "\": " << bar().result();
    }
    void key(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
        press_key(window(), keyval, mods);
    }
};

TEST_F(Find, GoesFromMatchToMatchAndWrapsAround) {
    std::string lines;
    int errors = 0;
    for (int i = 0; i < 12; ++i) { // all of it on the screen: the first match is the first
        const char* word = i % 3 == 0 ? (i % 2 ? "ERROR" : "Error") : "fine";
        errors += i % 3 == 0;
        lines += "line " + std::to_string(i) + ": " + word + "\r\n";
    }
    lines += "caf\u00c9 and \u00e9rror\n";
    device_prints(lines);

    window().set_focus(window().command_entry());
    key(GDK_KEY_f, GDK_CONTROL_MASK);
    ASSERT_TRUE(bar().get_search_mode());
    EXPECT_TRUE(pump_until([&] { return window().get_focus() == &bar().entry(); }));
    const std::string n = std::to_string(errors);
    look_for("error", "1 of " + n);
    EXPECT_EQ(window().console().matches().size(), static_cast<std::size_t>(errors));
    EXPECT_EQ(window().console().selected_text(), "Error");

    struct Step {
        guint keyval;
        GdkModifierType mods;
        std::string shown;
    };
    const Step steps[] = {
        {GDK_KEY_Return, GdkModifierType(0), "2 of " + n},
        {GDK_KEY_g, GDK_CONTROL_MASK, "3 of " + n},
        {GDK_KEY_Return, GDK_SHIFT_MASK, "2 of " + n},
        {GDK_KEY_G, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), "1 of " + n},
        {GDK_KEY_Return, GDK_SHIFT_MASK, n + " of " + n},
        {GDK_KEY_Return, GdkModifierType(0), "1 of " + n},
    };
    for (const Step& step : steps) {
        key(step.keyval, step.mods);
        EXPECT_EQ(bar().result(), step.shown) << gdk_keyval_name(step.keyval);
        std::string selected = window().console().selected_text();
        std::transform(selected.begin(), selected.end(), selected.begin(), ::tolower);
        EXPECT_EQ(selected, "error");
    }

    look_for("\u00e9RROR", "1 of 1"); // case ignored beyond ASCII too
    EXPECT_EQ(window().console().selected_text(), "\u00e9rror");
    look_for("caf\u00e9", "1 of 1");
    look_for("no such text", "Not found");
    EXPECT_TRUE(window().console().matches().empty());

    // Escape: the bar closes and the keyboard is back in the command line.
    key(GDK_KEY_Escape);
    EXPECT_TRUE(pump_until([&] { return !bar().get_search_mode(); }));
    EXPECT_EQ(window().get_focus(), &window().command_entry());
    EXPECT_TRUE(window().console().matches().empty());
    EXPECT_TRUE(a.device_drain(50ms).empty()) << "finding sent something";
}

TEST_F(Find, NewTextDoesNotMoveTheViewWhileTheBarIsOpen) {
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "line " + std::to_string(i) + (i == 495 ? " target\n" : "\n");
    device_prints(lines);
    ConsoleView& view = window().console();
    ASSERT_TRUE(pump_until([&] { return view.first_row() > 100; })) << "the view is not at the end";

    // The match is on the screen, at the bottom, where new text would push it away.
    const auto row = view.first_row();
    window().activate("find");
    look_for("target", "1 of 1");
    EXPECT_EQ(view.first_row(), row);
    std::string more;
    for (int i = 0; i < 300; ++i)
        more += "more " + std::to_string(i) + (i == 299 ? " target\n" : "\n");
    device_prints(more);
    EXPECT_TRUE(pump_until([&] { return bar().result() == "1 of 2"; })) << bar().result();
    EXPECT_EQ(view.first_row(), row);

    // Closed, away from the bottom: the view stays; back at the bottom, it follows again.
    window().activate("find"); // (the bar is open: this only puts the focus back in it)
    key(GDK_KEY_Escape);
    ASSERT_TRUE(pump_until([&] { return !bar().get_search_mode(); }));
    device_prints("after close\n");
    EXPECT_EQ(view.first_row(), row) << "the view jumped to the end though not at it";
    auto adjustment = view.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    device_prints(lines);
    EXPECT_TRUE(pump_until([&] {
        return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
    }));
}

// The device's bytes, a stray NUL, a lone 0xE9 and a UTF-8 "é" among them, shown in hex by the
// item's key and back; the find bar finds in the dump, also a byte the text cannot show.
TEST_F(Find, FindsInTheHexDumpTheBytesTheTextCannotShow) {
    const std::string sent("caf\xe9\0\r\ncaf\xc3\xa9\r\n", 14);
    a.device_writes(sent);
    ASSERT_TRUE(pump_until([&] { return console_text() == "caf\u00e9\r\ncaf\u00e9\r\n"; }))
        << console_text();
    EXPECT_EQ(console_text().find("00"), std::string::npos);

    const auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    window().set_focus(window().command_entry());
    key(GDK_KEY_x, ctrl_shift);
    const std::string dump = "63 61 66 e9 00 0d 0a                              caf....\n"
                             "63 61 66 c3 a9 0d 0a                              caf....\n";
    EXPECT_EQ(console_text(), dump);
    EXPECT_EQ(window().command_entry().get_text(), "") << "no key went into the entry";

    key(GDK_KEY_f, GDK_CONTROL_MASK);
    look_for("e9 00", "1 of 1");
    look_for("66 C3 A9", "1 of 1");
    look_for("0d 0a", "1 of 2");
    key(GDK_KEY_Escape);

    // What comes while the dump shows is dumped too, and all of it is text again after.
    a.device_writes("end\n");
    EXPECT_TRUE(pump_until([&] {
        return console_text() == dump + "65 6e 64 0a                                       end.\n";
    })) << console_text();
    window().set_focus(window().command_entry());
    key(GDK_KEY_x, ctrl_shift);
    EXPECT_EQ(console_text(), "caf\u00e9\r\ncaf\u00e9\r\nend\n");
}

} // namespace
} // namespace vantle
