// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/keys.hpp"
#include "support/menu_model.hpp"
#include "support/pump.hpp"
#include "ui/main_window.hpp"

#include <algorithm>
#include <atk/atk.h>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace vantle {
namespace {

using test::press_key;
using test::pump_until;

// Nothing here opens a port: the window only shows the nodes.
const std::vector<PortChoice> ports = {{"COM 1", "/srv/lab/com1"},
                                       {"COM 2", "/srv/lab/com2"},
                                       {"lab1", "/srv/lab/by-id/lab1"},
                                       {"/srv/lab/vantle", "/srv/lab/vantle"}};

// The buttons of the bar, in order, those of a group inside it in their place.
void collect_buttons(Gtk::Container& container, std::vector<Gtk::Button*>& out) {
    // Walks the tree depth first, so a group's buttons land in `out` at the place where the group
    // stands among its siblings. `out` is only added to, never cleared, which lets one vector
    // serve the whole recursion.
    for (Gtk::Widget* child : container.get_children()) {
        // The cast to Button has to come first: a Gtk::Button is a container too, so with the
        // tests swapped the walk would go into its label and collect nothing.
        if (auto* button = dynamic_cast<Gtk::Button*>(child))
            out.push_back(button);
        else if (auto* inner = dynamic_cast<Gtk::Container*>(child))
            collect_buttons(*inner, out);
    }
}
// The bar is found as the parent of the Send button, so Send must sit directly in it and not in a
// group of its own. The pointers belong to the window and are good only while it lives.
std::vector<Gtk::Button*> bar_buttons(MainWindow& window) {
    std::vector<Gtk::Button*> buttons;
    collect_buttons(*window.send_button().get_parent(), buttons);
    return buttons;
}
std::vector<std::string> bar_labels(MainWindow& window) {
    std::vector<std::string> labels;
    for (Gtk::Button* button : bar_buttons(window))
        labels.push_back(button->get_label());
    return labels;
}

TEST(MainWindow, ShowsTheConsoleAsBuilt) {
    MainWindow window(ports);
    window.show();
    // The focus is chosen before the window is mapped, and the check further down shows that
    // mapping did not move it elsewhere.
    window.set_focus(window.command_entry());
    ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));

    EXPECT_EQ(window.get_title(), "Linux Vantle Console v" VANTLE_VERSION);
    int width = 0, height = 0;
    // This reads the size the window asks for, not the one it was given, so the check does not
    // depend on the screen or the window manager.
    window.get_size_request(width, height);
    EXPECT_EQ(width, 750);
    EXPECT_EQ(height, 500);
    // With the four ports above that makes eight buttons. The menu button is not among them, so it
    // must stay outside the container that holds Send.
    EXPECT_EQ(bar_labels(window),
              (std::vector<std::string>{"Send", "Get", "none", "COM 1", "COM 2", "lab1",
                                        "/srv/lab/vantle", "Other Port"}));
    // Each port button says which node it opens.
    for (std::size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(window.port_button(i).get_tooltip_text(), ports[i].node) << i;
    EXPECT_TRUE(window.none_button().get_active());
    for (std::size_t i = 0; i < window.port_count(); ++i)
        EXPECT_FALSE(window.port_button(i).get_active());
    EXPECT_EQ(window.get_focus(), &window.command_entry());
    EXPECT_TRUE(window.console().text().empty());
    const Pango::FontDescription font = window.console().canvas().get_style_context()->get_font();
    EXPECT_EQ(font.get_family(), "Courier,Monospace");
    // Pango keeps sizes in units of 1/1024 point, so 12 points read back as 12288.
    EXPECT_EQ(font.get_size(), 12 * Pango::SCALE);
    // The console is still empty here, so the scrollbar has to be there before there is anything
    // to scroll.
    EXPECT_EQ(window.console().get_vscrollbar()->get_visible(), true);
    // The transfer window exists from the start and is merely hidden, which is why its title can
    // be read without a transfer.
    EXPECT_FALSE(window.transfer_window().get_visible());
    EXPECT_EQ(window.transfer_window().get_title(), "Sending file");
}

TEST(MainWindow, ConsoleRefusesTypingButShowsReceivedText) {
    MainWindow window(ports);
    window.show();
    ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));
    auto& view = window.console().canvas();
    // A key goes to the widget in focus, so without this the console could stay empty just because
    // the key never reached it.
    view.grab_focus();
    press_key(view, GDK_KEY_x);
    EXPECT_TRUE(window.console().text().empty());

    // The same event goes into the entry, which does take typing: the event is a real keystroke.
    window.command_entry().grab_focus();
    press_key(window.command_entry(), GDK_KEY_x);
    EXPECT_EQ(window.command_entry().get_text(), "x");

    window.console().append_text("from the device");
    // The whole text is compared, so this would also catch an "x" that was taken in late from the
    // key press.
    EXPECT_EQ(window.console().text(), "from the device");
}

// Two consoles fit side by side on a screen 1920 pixels wide, also with a DEVICE of 20
// characters: the window can be 960 pixels wide, and there every label still shows whole but a
// long one. At its natural width, where it opens, the bar's buttons are all as wide as the widest,
// as they always were.
TEST(MainWindow, TwoFitSideBySideAndTheBarLooksAsBeforeAtItsSize) {
    // `extra` goes behind the five fixed ports. `whole_at_960` speaks of the last port button
    // only; every other label has to show whole in each case.
    struct Case {
        const char* name;
        std::vector<PortChoice> extra;
        bool whole_at_960;
    };
    const Case cases[] = {
        {"no DEVICE", {}, true},
        {"an adapter", {{"/dev/ttyUSB0", "/dev/ttyUSB0"}}, true},
        {"a DEVICE of 20 characters", {{"/tmp/vantle-lab1-abc", "/tmp/vantle-lab1-abc"}}, true},
        {"a long link, shown by its last part",
         {{"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
           "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PortChoice> choices = {{"COM 1", "/srv/lab/com1"},
                                           {"COM 2", "/srv/lab/com2"},
                                           {"COM 3", "/srv/lab/com3"},
                                           {"COM 4", "/srv/lab/com4"},
                                           {"/dev/vantle", "/dev/vantle"}};
        choices.insert(choices.end(), c.extra.begin(), c.extra.end());
        MainWindow window(choices);
        int minimum = 0, natural = 0;
        window.get_preferred_width(minimum, natural);
        // GTK gives a window no less than its minimum width, so the later resize to 960 can only
        // succeed if this holds.
        EXPECT_LE(minimum, 960);
        EXPECT_GT(natural, minimum);

        window.show();
        ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));
        // Where the screen is narrower, the window opens narrower: it is sized as it would open
        // on a screen wide enough.
        window.resize(natural, window.get_allocated_height());
        // A resize is only a request that the main loop carries out later. Measuring before the
        // new width is in force would read the old layout.
        ASSERT_TRUE(pump_until([&] { return window.get_allocated_width() == natural; }))
            << window.get_allocated_width() << " of " << natural;
        std::vector<int> widths;
        for (Gtk::Button* button : bar_buttons(window))
            widths.push_back(button->get_allocated_width());
        // Send and Get, then "none", the ports and "Other Port": 9 buttons for the five fixed
        // ports, 10 with an extra one. Stopping here on a wrong count also keeps max_element and
        // min_element from being dereferenced on an empty list.
        ASSERT_EQ(widths.size(), 2 + 1 + choices.size() + 1); // and "Other Port"
        // One pixel of difference is allowed because a width need not divide evenly: 1000 pixels
        // over 9 buttons is 111 each with one left over.
        EXPECT_LE(*std::max_element(widths.begin(), widths.end()) -
                      *std::min_element(widths.begin(), widths.end()),
                  1);

        window.resize(960, window.get_allocated_height());
        ASSERT_TRUE(pump_until([&] { return window.get_allocated_width() == 960; }))
            << window.get_allocated_width();
        for (Gtk::Button* button : bar_buttons(window)) {
            auto* label = dynamic_cast<Gtk::Label*>(button->get_child());
            ASSERT_TRUE(label);
            // The last port is the extra one, or "/dev/vantle" in the case without any, where
            // nothing may be cut.
            const bool last = button == &window.port_button(choices.size() - 1);
            // is_ellipsized() tells whether text is really cut at this width, not whether it could
            // be. The test works both ways: the long link must be cut, and a label that merely has
            // room to spare must not be.
            EXPECT_EQ(label->get_layout()->is_ellipsized(), last && !c.whole_at_960)
                << label->get_text();
        }
    }
}

// What a screen reader is told of each control: its role, its name, and for a port button the
// node it opens; the port buttons are one named group.
TEST(MainWindow, TheControlsSayWhatTheyAreToScreenReaders) {
    MainWindow window(ports);
    window.show();
    ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));
    // The object stays the widget's own, so it is not unreferenced here, unlike the children
    // fetched from the group below.
    auto accessible = [](Gtk::Widget& widget) { return gtk_widget_get_accessible(widget.gobj()); };
    // ATK may give null for a name or description that was not set, and a std::string must not be
    // built from null. Both become "", so unset and empty compare equal.
    auto said = [](AtkObject* object) {
        const char* name = atk_object_get_name(object);
        const char* description = atk_object_get_description(object);
        return std::make_tuple(atk_object_get_role(object), std::string(name ? name : ""),
                               std::string(description ? description : ""));
    };
    using Said = std::tuple<AtkRole, std::string, std::string>;
    EXPECT_EQ(said(accessible(window.console().canvas())),
              Said(ATK_ROLE_TEXT, "Device output", ""));
    EXPECT_EQ(said(accessible(window.command_entry())), Said(ATK_ROLE_TEXT, "Command", ""));
    EXPECT_EQ(said(accessible(window.send_button())), Said(ATK_ROLE_PUSH_BUTTON, "Send", ""));
    EXPECT_EQ(said(accessible(window.get_button())), Said(ATK_ROLE_PUSH_BUTTON, "Get", ""));
    EXPECT_EQ(std::get<1>(said(accessible(window.menu_button()))), "Menu");

    // The group is reached through the accessible parent of "none", so the test follows the tree a
    // screen reader sees and not the widgets.
    AtkObject* group = atk_object_get_parent(accessible(window.none_button()));
    ASSERT_TRUE(group);
    EXPECT_EQ(said(group), Said(ATK_ROLE_PANEL, "Port", ""));
    ASSERT_EQ(atk_object_get_n_accessible_children(group), 1 + static_cast<int>(ports.size()));
    // The bound is inclusive because child 0 is "none" and child i is port i - 1: with four ports,
    // i runs from 0 to 4 and child 4 is ports[3].
    for (int i = 0; i <= static_cast<int>(ports.size()); ++i) {
        AtkObject* button = atk_object_ref_accessible_child(group, i);
        EXPECT_EQ(said(button),
                  i == 0 ? Said(ATK_ROLE_RADIO_BUTTON, "none", "")
                         : Said(ATK_ROLE_RADIO_BUTTON, ports[i - 1].label, ports[i - 1].node))
            << i;
        // atk_object_ref_accessible_child() hands over a reference, which is given back once the
        // strings have been copied and compared.
        g_object_unref(button);
    }
}

// The view's check items: in the menu with their shortcuts, in the console's context menu
// showing their state, toggled by their keys wherever the focus is; the user's choice is told,
// the program's is not.
TEST(MainWindow, TheViewsCheckItemsInBothMenusAndByTheirKeys) {
    MainWindow window(ports);
    window.show();
    window.set_focus(window.command_entry());
    ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));
    ConsoleView& console = window.console();
    int told = 0;
    window.signal_view_changed().connect([&] { ++told; });

    // `on` asks the console while `set` goes through the window, so each check also shows that the
    // window passes the change on. The lambdas hold references and must not outlive either.
    const struct {
        const char* label;
        const char* action;
        guint key;
        std::function<bool()> on;
        std::function<void(bool)> set;
    } items[] = {
        {"Show Control Codes", "show-control-codes", GDK_KEY_k,
         [&] { return console.shows_control_codes(); },
         [&](bool on) { window.set_show_control_codes(on); }},
        {"Show Bytes in Hex", "show-hex", GDK_KEY_x, [&] { return console.shows_hex(); },
         [&](bool on) { window.set_show_hex(on); }},
        {"Show Time", "show-time", GDK_KEY_t, [&] { return console.shows_time(); },
         [&](bool on) { window.set_show_time(on); }},
        {"Show What Is Sent", "show-sent", GDK_KEY_w, [&] { return console.shows_sent(); },
         [&](bool on) { window.set_show_sent(on); }},
        {"Carriage Return Returns to Line Start", "carriage-return-moves", GDK_KEY_r,
         [&] { return console.carriage_return_moves(); },
         [&](bool on) { window.set_carriage_return_moves(on); }},
    };
    // Reads the state of the window's action, apart from what the console says, so that the two
    // can be checked against each other.
    auto state = [&](const char* action) {
        bool on = false;
        window.get_action_group("win")->get_action_state(action, on);
        return on;
    };
    // The menu's view section: the items, their actions and their shortcuts.
    auto section = window.menu()->get_item_link(1, Gio::MENU_LINK_SECTION);
    ASSERT_TRUE(section);
    // The loop below uses the section's index on `items`, so a different count has to end the test
    // before it reads past the table.
    ASSERT_EQ(section->get_n_items(), std::size(items));
    auto text = [&](int i, const char* attribute) {
        return test::menu_attribute(section->gobj(), i, attribute);
    };
    for (int i = 0; i < section->get_n_items(); ++i) {
        EXPECT_EQ(text(i, "label"), items[i].label);
        EXPECT_EQ(text(i, "action"), std::string("win.") + items[i].action);
        guint key = 0;
        GdkModifierType mods{};
        // The shortcut is compared parsed, not as text, so its spelling does not matter. The
        // parser gives the key in lower case, so a K written with Shift still matches GDK_KEY_k; a
        // string it cannot parse gives 0 and fails.
        gtk_accelerator_parse(text(i, "accel").c_str(), &key, &mods);
        EXPECT_EQ(key, items[i].key) << items[i].label;
        EXPECT_EQ(mods, GDK_CONTROL_MASK | GDK_SHIFT_MASK) << items[i].label;
    }

    // Each item goes off, on by key, off by action, on by the program, off by the context menu.
    // `told` reads 1, 2, 2 and 3 after these four changes, and the item ends off as it began.
    for (const auto& item : items) {
        SCOPED_TRACE(item.label);
        EXPECT_FALSE(item.on());
        press_key(window, item.key, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
        EXPECT_TRUE(item.on());
        EXPECT_TRUE(state(item.action));
        EXPECT_EQ(told, 1) << "the user's choice is told";
        EXPECT_EQ(window.command_entry().get_text(), "") << "no key went into the entry";
        window.activate(item.action);
        EXPECT_FALSE(item.on());
        EXPECT_EQ(told, 2);
        // The item is off at this point, so this is a real change; setting a value it already had
        // would prove nothing about `told`.
        item.set(true);
        EXPECT_TRUE(item.on());
        EXPECT_TRUE(state(item.action));
        EXPECT_EQ(told, 2) << "the program's is not";

        // The context menu shows the item checked.
        Gtk::CheckMenuItem* check = nullptr;
        for (Gtk::Widget* child : console.context_menu().get_children())
            if (auto* c = dynamic_cast<Gtk::CheckMenuItem*>(child);
                c && c->get_label() == item.label)
                check = c;
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(check->get_active());
        // Activating the entry stands for the user's click: it has to reach the console and be
        // told, not just change the check mark.
        check->activate();
        EXPECT_FALSE(item.on());
        EXPECT_EQ(told, 3);
        // The count starts afresh, as the next item expects exactly 1 after its key.
        told = 0;
    }
}

} // namespace
} // namespace vantle
