// SPDX-License-Identifier: GPL-3.0-or-later
// The line's own controls: DTR, RTS and the break from the menu and the keyboard, the lines
// lowered at every open, and another rate. A pseudo-terminal has no modem lines, so where the
// lines themselves are set, a port that has them stands in for the system's calls on the pty.
#include "protocol/command_line.hpp"
#include "support/baud_rate_check.hpp"
#include "support/console_fixture.hpp"
#include "support/keys.hpp"
#include "support/modem_line_calls.hpp"
#include "support/termios_check.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::press_key;
using test::pump_until;
using Calls = std::vector<std::string>;

class Line : public test::ConsoleFixture {
protected:
    std::string status() { return window().status().get_text(); }

    // As GTK sees the window's actions, which its menus and keys go through.
    bool enabled(const char* action) {
        GActionGroup* group = gtk_widget_get_action_group(GTK_WIDGET(window().gobj()), "win");
        return g_action_group_get_action_enabled(group, action);
    }
    bool checked(const char* action) {
        GActionGroup* group = gtk_widget_get_action_group(GTK_WIDGET(window().gobj()), "win");
        GVariant* state = g_action_group_get_action_state(group, action);
        const bool on = state && g_variant_get_boolean(state);
        if (state)
            g_variant_unref(state);
        return on;
    }

    // The item labelled `label` in the menu button's menu.
    Gtk::MenuItem* menu_item(const std::string& label) {
        Gtk::Menu* menu = window().menu_button().get_popup();
        return menu ? item_in(*menu, label) : nullptr;
    }
    // The console's context menu, as it pops up.
    Gtk::Menu* context_menu() { return &window().console().context_menu(); }
    static Gtk::MenuItem* item_in(Gtk::Menu& menu, const std::string& label) {
        for (Gtk::Widget* child : menu.get_children())
            if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
                item && item->get_label() == label)
                return item;
        return nullptr;
    }

    void key(guint keyval, GdkModifierType mods = GdkModifierType(0)) {
        window().set_focus(window().command_entry());
        press_key(window(), keyval, mods);
    }
};

// The items can be chosen only on a port that has modem lines; until then their tooltips say
// why, and their keys do nothing.
TEST_F(Line, TheItemsSayWhyTheyCannotBeChosen) {
    struct Case {
        const char* name;
        std::function<void()> then;
        std::string reason; // in each item's tooltip
    };
    const Case cases[] = {
        {"no port", [] {}, "No port is open"},
        {"a pseudo-terminal", [&] { button_a().set_active(true); },
         a.slave_path + " has no modem lines (Inappropriate ioctl for device): a pseudo-terminal, "
                        "such as socat makes for a device on another machine, has none, and takes "
                        "no break either."},
        {"closed again", [&] { port().close_port(); }, "No port is open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.then();
        for (const char* action : {"dtr", "rts", "send-break"})
            EXPECT_FALSE(enabled(action)) << action;
        const auto in_context = context_menu();
        for (const char* label : {"DTR", "RTS", "Send Break"}) {
            for (Gtk::MenuItem* item : {menu_item(label), item_in(*in_context, label)}) {
                ASSERT_NE(item, nullptr) << label;
                EXPECT_EQ(item->get_tooltip_text(), c.reason) << label;
            }
        }
        for (guint keyval : {GDK_KEY_F7, GDK_KEY_F8})
            key(keyval);
        key(GDK_KEY_b, GDK_CONTROL_MASK);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(window().command_entry().get_text(), "");
        // Nothing of a line in the status line: it has none that is off.
        EXPECT_EQ(status().find("off"), std::string::npos) << status();
    }
}

// A port that has modem lines, as a serial adapter has, behind port A's pty.
class WithModemLines : public Line {
protected:
    void SetUp() override {
        Line::SetUp();
        port().set_terminal_calls(calls);
    }
    test::ModemLineCalls calls;
};

// What the port has at its open shows; each way of choosing an item sets one line, the port's
// answer shows in the item and the status line.
TEST_F(WithModemLines, TheItemsReadAndSetTheLines) {
    calls.lines &= ~TIOCM_RTS; // someone left RTS low
    button_a().set_active(true);
    const std::string open_a = a.slave_path + " · 57600 8N1";
    EXPECT_EQ(calls.calls, (Calls{"settings", "get"}));
    for (const char* action : {"dtr", "rts", "send-break"})
        EXPECT_TRUE(enabled(action)) << action;
    EXPECT_TRUE(checked("dtr"));
    EXPECT_FALSE(checked("rts"));
    EXPECT_EQ(status(), open_a + " · RTS off");
    EXPECT_EQ(menu_item("DTR")->get_tooltip_text(), "");
    // The context menu's items show the lines too.
    const auto in_context = context_menu();
    auto context_item = [&](const char* label) {
        return dynamic_cast<Gtk::CheckMenuItem*>(item_in(*in_context, label));
    };
    ASSERT_NE(context_item("DTR"), nullptr);
    ASSERT_NE(context_item("RTS"), nullptr);
    EXPECT_TRUE(context_item("DTR")->get_active());
    EXPECT_FALSE(context_item("RTS")->get_active());
    EXPECT_EQ(context_item("DTR")->get_tooltip_text(), "");

    struct Step {
        const char* name;
        std::function<void()> choose;
        std::string call;
        bool dtr, rts;
        std::string status;
    };
    const Step steps[] = {
        {"the menu's RTS", [&] { menu_item("RTS")->activate(); }, "raise RTS", true, true, open_a},
        {"F7", [&] { key(GDK_KEY_F7); }, "lower DTR", false, true, open_a + " · DTR off"},
        {"F8", [&] { key(GDK_KEY_F8); }, "lower RTS", false, false,
         open_a + " · DTR off · RTS off"},
        {"the action", [&] { window().activate("dtr"); }, "raise DTR", true, false,
         open_a + " · RTS off"},
        {"the context menu's DTR", [&] { context_item("DTR")->activate(); }, "lower DTR", false,
         false, open_a + " · DTR off · RTS off"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        calls.calls.clear();
        step.choose();
        // Set, then read back from the port.
        EXPECT_EQ(calls.calls, (Calls{step.call, "get"}));
        EXPECT_EQ(calls.has(TIOCM_DTR), step.dtr);
        EXPECT_EQ(calls.has(TIOCM_RTS), step.rts);
        EXPECT_EQ(checked("dtr"), step.dtr);
        EXPECT_EQ(checked("rts"), step.rts);
        EXPECT_EQ(status(), step.status);
        EXPECT_EQ(context_item("DTR")->get_active(), step.dtr);
        EXPECT_EQ(context_item("RTS")->get_active(), step.rts);
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(window().command_entry().get_text(), "");

    // Another port is read afresh at its open; its lines are its own.
    calls.lines = TIOCM_DTR | TIOCM_RTS;
    calls.calls.clear();
    button_b().set_active(true);
    EXPECT_EQ(calls.calls, (Calls{"settings", "settings", "get"}));
    EXPECT_EQ(status(), b.slave_path + " · 57600 8N1");
}

// A line the port refuses to set is said once, in the bar, and nothing else changes.
TEST_F(WithModemLines, ARefusedLineIsSaidOnceAndChangesNothing) {
    button_a().set_active(true);
    calls.failing = "lower";
    for (int i = 0; i < 3; ++i)
        key(GDK_KEY_F7);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "DTR of " + a.slave_path +
                                 " could not be lowered The system said: Input/output error. The "
                                 "line is as it was.");
    EXPECT_TRUE(shown_dialogs().empty());
    EXPECT_TRUE(checked("dtr"));
    EXPECT_TRUE(calls.has(TIOCM_DTR));
    EXPECT_EQ(status(), a.slave_path + " · 57600 8N1");
    EXPECT_TRUE(port().is_open());
    a.device_writes("still here\n");
    EXPECT_TRUE(pump_until([&] { return console_text() == "still here\n"; }));
}

// A break lasts about a quarter second without holding up the window: the device is heard
// meanwhile, a command typed then goes out after it, and nothing closes.
TEST_F(WithModemLines, ABreakGoesOutAndThePortGoesOn) {
    button_a().set_active(true);
    calls.calls.clear();
    key(GDK_KEY_b, GDK_CONTROL_MASK);
    EXPECT_EQ(calls.calls, (Calls{"start break"}));
    EXPECT_FALSE(enabled("send-break"));
    EXPECT_TRUE(port().link().in_break());

    window().command_entry().set_text("after");
    window().command_entry().activate();
    EXPECT_EQ(window().command_entry().get_text(), "");
    a.device_writes("during\n");
    ASSERT_TRUE(pump_until([&] { return console_text() == "during\n"; }));
    EXPECT_TRUE(a.device_reads(1, 0ms).empty()) << "a command went out during the break";

    ASSERT_TRUE(pump_until([&] { return enabled("send-break"); }));
    EXPECT_EQ(calls.calls, (Calls{"start break", "end break"}));
    const std::vector<std::uint8_t> command = command_line_frame("after");
    EXPECT_EQ(a.device_reads(command.size(), 5s), command);
    EXPECT_TRUE(port().is_open());
    EXPECT_TRUE(messages().empty());
}

// The bytes the system still holds go out before the break, as the kernel would make its call
// wait for them; they are waited for with the window running, and what is typed meanwhile
// waits behind the break.
TEST_F(WithModemLines, ABreakWaitsForTheBytesAheadOfIt) {
    // At 1200 bit/s its 300 bytes have 2.6 s on the wire, well past when they go here.
    port().set_serial_options({.rate = 1200});
    button_a().set_active(true);
    calls.calls.clear();
    calls.unsent = 300;
    key(GDK_KEY_b, GDK_CONTROL_MASK);
    EXPECT_FALSE(enabled("send-break"));
    window().command_entry().set_text("after");
    window().command_entry().activate();
    a.device_writes("waiting\n");
    ASSERT_TRUE(pump_until([&] { return console_text() == "waiting\n"; }));
    EXPECT_TRUE(calls.calls.empty()) << calls.calls.front();
    EXPECT_TRUE(a.device_reads(1, 0ms).empty()) << "a command went out ahead of the break";

    calls.unsent = 0;
    ASSERT_TRUE(pump_until([&] { return !calls.calls.empty(); }));
    EXPECT_EQ(calls.calls, (Calls{"start break"}));
    ASSERT_TRUE(pump_until([&] { return enabled("send-break"); }));
    EXPECT_EQ(calls.calls, (Calls{"start break", "end break"}));
    const std::vector<std::uint8_t> command = command_line_frame("after");
    EXPECT_EQ(a.device_reads(command.size(), 5s), command);
}

// A device that reads nothing more: the bytes ahead of a break have the time they take on the
// wire and a tenth of a second more, the window running; then they are discarded, which is said,
// and the break goes out.
TEST_F(WithModemLines, ABreakWaitsForTheBytesAheadOfItAtMostTheirTimeOnTheWire) {
    button_a().set_active(true);
    calls.calls.clear();
    calls.unsent = 576; // 100 ms at 57600 bit/s
    const auto start = std::chrono::steady_clock::now();
    key(GDK_KEY_b, GDK_CONTROL_MASK);
    a.device_writes("meanwhile\n");
    bool heard_meanwhile = false;
    ASSERT_TRUE(pump_until([&] {
        heard_meanwhile = heard_meanwhile || console_text() == "meanwhile\n";
        return !calls.calls.empty();
    }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_TRUE(heard_meanwhile);
    EXPECT_EQ(calls.calls, (Calls{"discard output", "start break"}));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "576 bytes ahead of the break on " + a.slave_path +
                                 " were not sent The device had not read them in the time they "
                                 "take on the wire and a tenth of a second more, so they were "
                                 "discarded, and the break went out.");
    ASSERT_TRUE(pump_until([&] { return enabled("send-break"); }));
    EXPECT_EQ(calls.calls, (Calls{"discard output", "start break", "end break"}));
}

// Choosing another port during a break ends it before the port is given back; a break the port
// refuses is said once.
TEST_F(WithModemLines, ABreakEndsWithItsPort) {
    button_a().set_active(true);
    window().activate("send-break");
    calls.calls.clear();
    button_b().set_active(true);
    ASSERT_GE(calls.calls.size(), 2u);
    EXPECT_EQ(calls.calls[0], "end break");
    EXPECT_EQ(calls.calls[1], "settings"); // A's own, given back
    EXPECT_TRUE(enabled("send-break"));
    EXPECT_FALSE(port().link().in_break());

    calls.failing = "start break";
    window().activate("send-break");
    window().activate("send-break");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "A break could not be sent on " + b.slave_path +
                                 " The system said: Input/output error.");
    EXPECT_TRUE(enabled("send-break"));
    EXPECT_TRUE(port().is_open());
}

// --dtr off and --rts off: lowered straight after every open; on a pseudo-terminal, tried and
// said to be impossible, in one message.
TEST_F(Line, LinesAskedOffAreLoweredAtEveryOpen) {
    struct Case {
        bool dtr, rts;
        std::string names, options;
    };
    const Case cases[] = {
        {true, false, "DTR", "--dtr off acts"},
        {false, true, "RTS", "--rts off acts"},
        {true, true, "DTR and RTS", "--dtr off and --rts off act"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        port().set_serial_options({.lower_dtr = c.dtr, .lower_rts = c.rts});
        for (test::PtyPair* pty : {&a, &b}) {
            dismiss_messages();
            (pty == &a ? button_a() : button_b()).set_active(true);
            ASSERT_TRUE(port().is_open());
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0],
                      c.names + " could not be lowered on " + pty->slave_path +
                          " The port has no modem lines: a pseudo-terminal, such as socat "
                          "makes for a device on another machine, has none. The system said: "
                          "Inappropriate ioctl for device. " +
                          c.options + " on serial ports only.");
            EXPECT_TRUE(shown_dialogs().empty());
            EXPECT_EQ(status(), pty->slave_path + " · 57600 8N1");
        }
    }
}

TEST_F(WithModemLines, LinesAskedOffAreLoweredAtEveryOpen) {
    port().set_serial_options({.lower_dtr = true, .lower_rts = false});
    for (test::PtyPair* pty : {&a, &b}) {
        calls.lines = TIOCM_DTR | TIOCM_RTS; // Linux raised them as it opened the port
        calls.calls.clear();
        (pty == &a ? button_a() : button_b()).set_active(true);
        // After the port is set up, before anything reads its lines.
        EXPECT_EQ(calls.calls.back(), "get");
        EXPECT_EQ(calls.calls.end()[-2], "lower DTR");
        EXPECT_FALSE(calls.has(TIOCM_DTR));
        EXPECT_TRUE(calls.has(TIOCM_RTS));
        EXPECT_FALSE(checked("dtr"));
        EXPECT_EQ(status(), pty->slave_path + " · 57600 8N1 · DTR off");
        EXPECT_TRUE(messages().empty());
    }
    // Lowering that fails for another reason says so, and the line shows as the port has it.
    calls.failing = "lower";
    calls.lines = TIOCM_DTR | TIOCM_RTS;
    button_a().set_active(true);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "DTR could not be lowered on " + a.slave_path +
                                 " The system said: Input/output error. DTR stays raised, as "
                                 "Linux left it when it opened the port.");
    EXPECT_TRUE(checked("dtr"));
}

// --baud: every port opens at the rate, standard or between the standard ones, and the status
// line names it; the rest of the line is the device's.
TEST_F(Line, EveryPortOpensAtTheRateAsked) {
    for (const unsigned rate : {115200u, 250000u, 1200u}) {
        SCOPED_TRACE(rate);
        port().set_serial_options({.rate = rate});
        for (test::PtyPair* pty : {&a, &b}) {
            (pty == &a ? button_a() : button_b()).set_active(true);
            EXPECT_EQ(test::rates_of(pty->slave.get()).output, rate);
            EXPECT_EQ(test::rates_of(pty->slave.get()).input, rate);
            const termios t = test::settings_of(pty->slave.get());
            if (const auto speed = standard_speed(rate)) {
                EXPECT_EQ(cfgetospeed(&t), *speed);
            }
            EXPECT_EQ(t.c_cflag & ~(CBAUD | CIBAUD), tcflag_t(CS8 | CLOCAL | CREAD));
            EXPECT_EQ(t.c_iflag, tcflag_t(IGNPAR));
            EXPECT_EQ(status(), pty->slave_path + " · " + std::to_string(rate) + " 8N1");
        }
    }
    // And back to the device's own.
    port().set_serial_options({});
    button_a().set_active(true);
    EXPECT_TRUE(test::at_line_settings(a.slave.get()));
    EXPECT_EQ(status(), a.slave_path + " · 57600 8N1");
}

// A rate between the standard ones that the port's driver refuses: the port keeps the one it
// has, which the status line shows and the message bar says.
TEST_F(WithModemLines, ARateThePortRefusesIsSaidAndTheRateItHasShown) {
    calls.refuses_custom_rates = true;
    port().set_serial_options({.rate = 250000});
    button_a().set_active(true);
    EXPECT_EQ(test::rates_of(a.slave.get()).output, 57600u);
    EXPECT_EQ(status(), a.slave_path + " · 57600 8N1");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], a.slave_path +
                                 " does not take 250000 bit/s Its driver keeps it at 57600 bit/s, "
                                 "as the status line shows, so what the device sends at 250000 "
                                 "bit/s would come garbled. Start the console with a --baud rate "
                                 "that the port takes.");
    // A port that takes it says nothing.
    calls.refuses_custom_rates = false;
    dismiss_messages();
    button_b().set_active(true);
    EXPECT_EQ(status(), b.slave_path + " · 250000 8N1");
    EXPECT_TRUE(messages().empty());
}

// Whether the console still has the port at `path` open: it holds the port's lock while it does.
bool still_held(const std::string& path) {
    unique_fd probe(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return probe && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// A port closed while the system still holds bytes for its wire, as it does when the device has
// stopped reading: they have the time they take on the wire and a tenth of a second more, the
// window running and the next port open already; then they are discarded, which is said, and only
// then does the port get its settings back and close. Bytes that go out in time close it at once.
TEST_F(WithModemLines, AClosedPortHasItsBytesTimeOnTheWireThenTheyAreDiscarded) {
    for (const bool device_reads : {false, true}) {
        SCOPED_TRACE(device_reads ? "the device reads them" : "the device reads nothing");
        dismiss_messages();
        const termios before = test::settings_of(a.slave.get());
        button_a().set_active(true);
        calls.unsent = 576; // 100 ms at 57600 bit/s
        calls.calls.clear();
        const auto start = std::chrono::steady_clock::now();
        button_b().set_active(true);
        // B is open, and A not closed yet: the choice did not wait for it.
        EXPECT_TRUE(port().is_open());
        EXPECT_EQ(port().link().path(), b.slave_path);
        EXPECT_TRUE(still_held(a.slave_path));
        if (device_reads) {
            test::pump_for(20ms);
            calls.unsent = 0;
        }
        ASSERT_TRUE(pump_until([&] { return !still_held(a.slave_path); }));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 1500ms);
        if (device_reads) {
            EXPECT_EQ(std::count(calls.calls.begin(), calls.calls.end(), "discard output"), 0);
            EXPECT_TRUE(messages().empty());
        } else {
            EXPECT_GE(took, 200ms);
            // Discarded, then A's own settings given back: after B's were set and read.
            EXPECT_EQ(calls.calls, (Calls{"settings", "get", "discard output", "settings"}));
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0], "576 bytes for " + a.slave_path +
                                         " were not sent The device had not read them when its "
                                         "port was closed, in the time they take on the wire and "
                                         "a tenth of a second more, so they were discarded.");
        }
        EXPECT_TRUE(test::same_line(test::settings_of(a.slave.get()), before));
    }
}

// Back to a port that is still closing: it closes at once, so that it can open again.
TEST_F(WithModemLines, APortStillClosingOpensAgainAtOnce) {
    button_a().set_active(true);
    calls.unsent = 5760; // a second at 57600 bit/s
    button_b().set_active(true);
    ASSERT_TRUE(still_held(a.slave_path));
    button_a().set_active(true);
    EXPECT_TRUE(port().is_open());
    EXPECT_EQ(port().link().path(), a.slave_path);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].starts_with("5,760 bytes for " + a.slave_path + " were not sent"))
        << messages()[0];
}

// The window closed: the last port's close waits on the main loop as long as its bytes take on
// the wire and a tenth of a second more, and no longer; what there is to say goes to standard
// error.
TEST_F(WithModemLines, TheLastCloseWaitsNoLongerThanItsBytesTakeOnTheWire) {
    button_a().set_active(true);
    calls.unsent = 576;
    window().hide();
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    port().close_at_exit();
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_FALSE(still_held(a.slave_path));
    EXPECT_EQ(said, "vantle-console: 576 bytes for " + a.slave_path +
                        " were not sent: the device had not read them\n");
}

} // namespace
} // namespace vantle
