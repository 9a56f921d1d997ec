/*
 * Builds the main window from the default port table on a real display and checks it through its
 * accessors. One test compares the fresh window with fixed expectations. The other sends the same
 * key to the console and to the command entry, so that a refused key can be told from a lost one.
 */
#include "support/keys.hpp"
#include "support/pump.hpp"
#include "ui/main_window.hpp"

#include <gtest/gtest.h>

namespace vantle {
namespace {

using test::press_key;
using test::pump_until;

// Gives the labels in the bar's own order. The cast skips children that are no buttons but keeps
// toggle buttons, which derive from Gtk::Button.
std::vector<std::string> bar_labels(MainWindow& window) {
    std::vector<std::string> labels;
    auto* bar = window.send_button().get_parent();
    for (Gtk::Widget* child : static_cast<Gtk::Container*>(bar)->get_children())
        if (auto* button = dynamic_cast<Gtk::Button*>(child))
            labels.push_back(button->get_label());
    return labels;
}

TEST(MainWindow, ShowsTheConsoleAsBuilt) {
    MainWindow window(default_port_table());
    window.show();
    window.set_focus(window.command_entry());
    ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));

    EXPECT_EQ(window.get_title(), "Linux Vantle Console v" VANTLE_VERSION);
    int width = 0, height = 0;
    // This is the minimum size the window asks for, not the size it was given on screen.
    window.get_size_request(width, height);
    EXPECT_EQ(width, 750);
    EXPECT_EQ(height, 500);
    EXPECT_EQ(bar_labels(window), (std::vector<std::string>{"Send", "Get", "none", "COM 1", "COM 2",
                                                            "COM 3", "COM 4", "/dev/vantle"}));
    EXPECT_TRUE(window.none_button().get_active());
    for (std::size_t i = 0; i < window.port_count(); ++i)
        EXPECT_FALSE(window.port_button(i).get_active());
    EXPECT_EQ(window.get_focus(), &window.command_entry());
    EXPECT_TRUE(window.console().text().empty());
    const Pango::FontDescription font = window.console().canvas().get_style_context()->get_font();
    EXPECT_EQ(font.get_family(), "Courier,Monospace");
    // Pango counts font sizes in units of 1/Pango::SCALE, so this is size 12.
    EXPECT_EQ(font.get_size(), 12 * Pango::SCALE);
    EXPECT_EQ(window.console().get_vscrollbar()->get_visible(), true);
    EXPECT_FALSE(window.transfer_window().get_visible());
    EXPECT_EQ(window.transfer_window().get_title(), "Sending file");
}

TEST(MainWindow, ConsoleRefusesTypingButShowsReceivedText) {
    MainWindow window(default_port_table());
    window.show();
    ASSERT_TRUE(pump_until([&] { return window.get_mapped(); }));
    auto& view = window.console().canvas();
    view.grab_focus();
    press_key(view, GDK_KEY_x);
    EXPECT_TRUE(window.console().text().empty());

    // The same event goes into the entry, which does take typing: the event is a real keystroke.
    window.command_entry().grab_focus();
    press_key(window.command_entry(), GDK_KEY_x);
    EXPECT_EQ(window.command_entry().get_text(), "x");

    window.console().append_text("from the device");
    // Checked without pumping the main loop: the text must be there as soon as append_text()
    // returns.
    EXPECT_EQ(window.console().text(), "from the device");
}

} // namespace
} // namespace vantle
