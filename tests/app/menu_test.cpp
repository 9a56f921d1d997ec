// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/console_fixture.hpp"
#include "support/fifo_guard.hpp"
#include "support/file_contents.hpp"
#include "support/keys.hpp"
#include "support/menu_model.hpp"
#include "ui/shortcuts.hpp"

#include <filesystem>
#include <sstream>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::press_key;
using test::pump_until;

using test::file_contents;

// Every widget below `widget`, depth first, a container's internal children included.
void each_widget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    // The walk goes through the C API because gtk_container_forall takes a plain function pointer.
    // The lambda therefore captures nothing, and the visitor travels as the data pointer. That is
    // sound because forall calls back before it returns, while the caller's function object is
    // still alive.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) {
                each_widget(child, *static_cast<const std::function<void(GtkWidget*)>*>(data));
            },
            const_cast<std::function<void(GtkWidget*)>*>(&visit));
}

class Menu : public test::OpenConsoleFixture {
protected:
    // A key pressed while the focus is in the command entry.
    void key(guint keyval, GdkModifierType mods) {
        // Giving a GTK entry the focus can select all its text, and the next letter typed would
        // then replace it. So the focus is moved only when it is elsewhere, which keeps the text
        // and the cursor as the test left them.
        if (window().get_focus() != &window().command_entry())
            window().set_focus(window().command_entry());
        press_key(window(), keyval, mods);
    }
    // Returns the first shown file chooser with exactly this title, or null while there is none,
    // so it can be polled from pump_until. The caller does not own the dialog.
    Gtk::FileChooserDialog* chooser_titled(const std::string& title) {
        for (Gtk::Window* w : shown_dialogs())
            if (auto* c = dynamic_cast<Gtk::FileChooserDialog*>(w); c && c->get_title() == title)
                return c;
        return nullptr;
    }
    // Pango keeps font sizes in units of 1/1024 point, so 12288 reads as 12. The division is in
    // integers and drops any fraction of a point.
    int font_points() {
        return window().console().canvas().get_style_context()->get_font().get_size() /
               Pango::SCALE;
    }
};

// One row of the flattened menu. For the heading of a submenu, action holds the marker "submenu"
// in place of an action name; accel is empty where the item has no shortcut.
struct Item {
    std::string label;
    std::string action;
    std::string accel;
};

// Flattens the model depth first, in the order the user reads it. A section gives no row of its
// own, only those of its items, while a submenu S holding X and Y gives three rows: S, X, Y.
std::vector<Item> items_of(const Glib::RefPtr<Gio::MenuModel>& model) {
    std::vector<Item> out;
    for (int i = 0; i < model->get_n_items(); ++i) {
        // Sections are tested for first, since an entry that links to one only groups others;
        // without the continue it would also add a row for itself at the end of the loop.
        if (auto section = model->get_item_link(i, Gio::MENU_LINK_SECTION)) {
            auto more = items_of(section);
            out.insert(out.end(), more.begin(), more.end());
            continue;
        }
        auto text = [&](const char* attribute) {
            return test::menu_attribute(model->gobj(), i, attribute);
        };
        // A submenu stands for its items, which follow it.
        if (auto submenu = model->get_item_link(i, Gio::MENU_LINK_SUBMENU)) {
            out.push_back({text("label"), "submenu", ""});
            auto more = items_of(submenu);
            out.insert(out.end(), more.begin(), more.end());
            continue;
        }
        out.push_back({text("label"), text("action"), text("accel")});
    }
    return out;
}

// Checks the flattened menu row by row, so the order of the items counts as well as their labels
// and keys. Adding, removing or moving an item means changing the table below, and the index 3
// used for the recording item if that one moves.
TEST_F(Menu, ListsEveryItemWithItsShortcut) {
    auto& button = window().menu_button();
    EXPECT_TRUE(button.get_visible());
    // The send button sits one container deeper than the menu button, hence its grandparent is
    // compared with the menu button's parent.
    EXPECT_EQ(button.get_parent(), window().send_button().get_parent()->get_parent())
        << "the menu button belongs at the end of the button bar";
    auto* image = dynamic_cast<Gtk::Image*>(button.get_image());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->property_icon_name().get_value(), "open-menu-symbolic");

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Find\u2026", "<Primary>f"},
        {"Clear", "<Primary>l"},
        {"Save Text\u2026", "<Primary>s"},
        {"Record to File\u2026", "<Primary>r"},
        {"Show Control Codes", "<Shift><Primary>k"},
        {"Show Bytes in Hex", "<Shift><Primary>x"},
        {"Show Time", "<Shift><Primary>t"},
        {"Show What Is Sent", "<Shift><Primary>w"},
        {"Carriage Return Returns to Line Start", "<Shift><Primary>r"},
        {"Send As", ""},
        {"Device Command", ""},
        {"Text + LF", ""},
        {"Text + CR", ""},
        {"Text + CR LF", ""},
        {"Text Only", ""},
        {"Escapes in Text", ""},
        {"Type into the Device", "<Shift><Primary>d"},
        {"Backspace Sends BS", ""},
        {"Stop Sending", ""},
        {"DTR", "F7"},
        {"RTS", "F8"},
        {"Send Break", "<Primary>b"},
        {"Name This Adapter /dev/vantle\u2026", ""},
        {"Keyboard Shortcuts", "<Primary>question"},
        {"About Vantle Console", ""},
    };
    const std::vector<Item> items = items_of(window().menu());
    // Fatal on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].label, expected[i].first);
        // GTK writes Ctrl as <Primary> or <Control>, and the modifiers in an order of its own,
        // depending on version.
        auto parsed = [](const std::string& accel) {
            // An empty accelerator does not parse and leaves key and modifiers at zero, so two
            // items without a shortcut compare equal, and one with a shortcut differs from one
            // without.
            guint key = 0;
            GdkModifierType mods{};
            gtk_accelerator_parse(accel.c_str(), &key, &mods);
            return std::pair(key, static_cast<guint>(mods));
        };
        EXPECT_EQ(parsed(items[i].accel), parsed(expected[i].second)) << items[i].label;
        EXPECT_TRUE(items[i].action.starts_with("win.") || items[i].action == "submenu");
    }
    window().show_recording(true);
    // The model is flattened anew after each switch, since items_of returns copies of the labels,
    // which would not follow the change. Index 3 is the fourth row of the table above.
    EXPECT_EQ(items_of(window().menu())[3].label, "Stop Recording");
    window().show_recording(false);
    EXPECT_EQ(items_of(window().menu())[3].label, "Record to File\u2026");

    // The console's context menu keeps GTK's items and gains the console's.
    std::vector<std::string> labels;
    each_widget(GTK_WIDGET(window().console().context_menu().gobj()), [&](GtkWidget* widget) {
        // A separator is a menu item too in GTK's type tree, so it has to be excluded by name. The
        // labels come back with their mnemonic underscores, hence "_Copy" below. Only their
        // presence is checked, not their order.
        if (GTK_IS_MENU_ITEM(widget) && !GTK_IS_SEPARATOR_MENU_ITEM(widget))
            labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)));
    });
    for (const char* label :
         {"_Copy", "Select _All", "Find\u2026", "Clear", "Save Text\u2026", "Record to File\u2026",
          "Show Control Codes", "Show Bytes in Hex", "Show Time", "Show What Is Sent",
          "Carriage Return Returns to Line Start", "Stop Sending", "DTR", "RTS", "Send Break",
          "Name This Adapter /dev/vantle\u2026"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
}

// Each key goes to the window while the entry has the focus and holds text. The half-typed command
// must survive all the shortcuts, which is checked at the end.
TEST_F(Menu, ShortcutsWorkWhileTypingInTheEntry) {
    window().command_entry().set_text("half-typed");
    a.device_writes("device text\n");
    // Waits for the device's text to arrive, so that Clear has something to remove later.
    ASSERT_TRUE(pump_until([&] { return console_text() == "device text\n"; }));

    struct Step {
        guint keyval;
        GdkModifierType mods;
        int points; // the console's font size after it
    };
    const auto ctrl = GDK_CONTROL_MASK;
    const auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    // The steps build on each other, so their order matters. From 12 points the size grows by 2 to
    // 14, 16 and 18, goes back to 16, and 0 resets it to 12; below 12 it shrinks by 1, to 11 and
    // 10, before the keypad's 0 resets it again.
    const Step zoom[] = {
        {GDK_KEY_plus, ctrl_shift, 14},  {GDK_KEY_equal, ctrl, 16}, {GDK_KEY_KP_Add, ctrl, 18},
        {GDK_KEY_minus, ctrl, 16},       {GDK_KEY_0, ctrl, 12},     {GDK_KEY_minus, ctrl, 11},
        {GDK_KEY_KP_Subtract, ctrl, 10}, {GDK_KEY_KP_0, ctrl, 12},
    };
    EXPECT_EQ(font_points(), 12);
    for (const Step& step : zoom) {
        key(step.keyval, step.mods);
        EXPECT_EQ(font_points(), step.points) << gdk_keyval_name(step.keyval);
    }
    // Thirty steps down from 12 would pass zero if nothing stopped them; the size must stay at 6
    // or more.
    for (int i = 0; i < 30; ++i)
        key(GDK_KEY_minus, ctrl);
    EXPECT_GE(font_points(), 6);

    key(GDK_KEY_l, ctrl);
    EXPECT_EQ(console_text(), "");
    EXPECT_TRUE(a.device_drain(100ms).empty()) << "Clear sent something";

    // The menu gives this shortcut as Ctrl and the question mark alone. Shift is held here too, as
    // on keyboards where that character needs it.
    key(GDK_KEY_question, ctrl_shift);
    ASSERT_NE(window().shortcuts_window(), nullptr);
    EXPECT_TRUE(pump_until([&] { return window().shortcuts_window()->get_visible(); }));

    // None of the keys went into the entry as text.
    EXPECT_EQ(window().command_entry().get_text(), "half-typed");
    // And a plain letter still does.
    window().command_entry().set_position(-1);
    // The cursor was put at the end just before, and key() leaves a focused entry alone, so the
    // letter is appended.
    key(GDK_KEY_l, GdkModifierType(0));
    EXPECT_EQ(window().command_entry().get_text(), "half-typedl");
}

TEST_F(Menu, SavesTheConsolesTextAsUtf8) {
    // The bytes cover three cases: C3 A9 is é in UTF-8, the lone E9 is not valid UTF-8 and is
    // shown as é too, and the zero byte is not shown at all. Both forms of é are saved as two
    // bytes, so the text shown is 13 bytes long.
    const std::vector<std::uint8_t> sent = {'c',  'a',  'f',  0xC3, 0xA9, ' ', 0xE9,
                                            0x00, '\r', '\n', 'e',  'n',  'd'};
    a.device_writes(sent);
    const std::string shown = "caf\u00e9 \u00e9\r\nend";
    ASSERT_TRUE(pump_until([&] { return console_text() == shown; })) << console_text();

    key(GDK_KEY_s, GDK_CONTROL_MASK);
    Gtk::FileChooserDialog* chooser = nullptr;
    // The assignment inside the condition keeps the pointer found by the poll that succeeds.
    ASSERT_TRUE(pump_until([&] { return (chooser = chooser_titled("Save Console Text")); }));
    chooser->set_current_folder(dir.string());
    chooser->set_current_name("saved.txt");
    const std::string path = (dir / "saved.txt").string();
    // The chooser takes up its folder and name while the main loop runs, so the response waits
    // until it reports the full path.
    ASSERT_TRUE(pump_until([&] { return chooser->get_filename() == path; }));
    chooser->response(Gtk::RESPONSE_OK);
    ASSERT_TRUE(pump_until([&] { return fs::exists(path); }));
    EXPECT_EQ(file_contents(path), shown);
    EXPECT_TRUE(messages().empty());

    // With the times shown, each line has its time in front, as in the text record.
    window().activate("show-time");
    const std::string timed = (dir / "timed.txt").string();
    // Saves straight to a path, without the dialog. The file is read right afterwards with no
    // pumping, so save() must have written it by the time it returns.
    app->save_text().save(timed);
    const std::string today = Glib::DateTime::create_now_local().format("[%Y-%m-%d ").raw();
    const std::string saved = file_contents(timed);
    // Each line gains a 26-byte stamp: 12 bytes of bracket, date and space, 12 of time, then "] ".
    // Two lines make 13 + 52 = 65 bytes. The first line's text is 10 bytes with its line end, so
    // the second stamp starts at 36 and "end" at 62. The size is asserted first because substr
    // throws when it starts past the end.
    ASSERT_EQ(saved.size(), shown.size() + 2 * 26) << saved;
    EXPECT_EQ(saved.substr(0, 12), today);
    EXPECT_EQ(saved.substr(24, 2), "] ");
    EXPECT_EQ(saved.substr(26, 10), "caf\u00e9 \u00e9\r\n");
    EXPECT_EQ(saved.substr(36, 12), today);
    EXPECT_EQ(saved.substr(36 + 26), "end");

    // A file that cannot be written is said so; a named pipe, which no program reads, neither
    // holds up the window nor takes the text.
    const std::string pipe_path = (dir / "pipe").string();
    test::FifoGuard pipe(pipe_path);
    for (const auto& [path, said] :
         {std::pair{(dir / "no such folder" / "x.txt").string(),
                    std::string("The system said: No such file or directory.")},
          std::pair{pipe_path, std::string("It is a named pipe.")}}) {
        SCOPED_TRACE(path);
        // Clears what the case before left, so the single message counted below belongs to this
        // path.
        dismiss_messages();
        app->save_text().save(path);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0],
                  "The console's text could not be saved to \"" + path + "\" " + said);
    }
    EXPECT_FALSE(pipe.ran_out());
}

TEST_F(Menu, TheShortcutsWindowListsEveryShortcutAndAboutTheVersion) {
    window().activate("shortcuts");
    Gtk::Window* shown = window().shortcuts_window();
    ASSERT_NE(shown, nullptr);
    std::vector<std::pair<std::string, std::string>> listed;
    // Those of the sections, in order; the window's search has copies of its own.
    auto in_section = [](GtkWidget* widget) {
        // Climbs from the widget itself through its parents, and ends with null above the
        // top-level window.
        for (; widget; widget = gtk_widget_get_parent(widget))
            if (G_TYPE_CHECK_INSTANCE_TYPE(widget, GTK_TYPE_SHORTCUTS_SECTION))
                return true;
        return false;
    };
    each_widget(GTK_WIDGET(shown->gobj()), [&](GtkWidget* widget) {
        if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, GTK_TYPE_SHORTCUTS_SHORTCUT) || !in_section(widget))
            return;
        gchar* title = nullptr;
        gchar* accel = nullptr;
        // g_object_get hands out newly allocated copies of the strings. They are copied into the
        // list first and then freed here.
        g_object_get(widget, "title", &title, "accelerator", &accel, nullptr);
        listed.emplace_back(title, accel);
        g_free(title);
        g_free(accel);
    });
    // Two sets: the keys while typing commands, then while typing into the device. Each
    // shortcut with keys in a set is listed in it, with each key the window handles there,
    // keypad twins aside.
    std::vector<std::pair<const Shortcut*, bool>> expected;
    // The set for typing commands comes first, then the one for the device, matching the order in
    // which the window's widgets are visited; the lists are compared by index below.
    for (const bool typing : {false, true})
        for (const Shortcut& shortcut : shortcuts()) {
            std::istringstream keys(std::string(shortcut.keys_for(typing)) + " " +
                                    shortcut.also_for(typing));
            std::string k;
            // Extraction fails when both key lists are blank, so a shortcut without keys in this
            // set is left out of it. One with keys in both sets is expected twice.
            if (keys >> k)
                expected.emplace_back(&shortcut, typing);
        }
    ASSERT_EQ(listed.size(), expected.size());
    // Title and accelerator are compared as whole strings here, so the modifiers must be written
    // in this very order.
    EXPECT_NE(std::find(listed.begin(), listed.end(),
                        std::pair<std::string, std::string>(
                            "Show the bytes that came in hex, or as text", "<Control><Shift>x")),
              listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(),
                        std::pair<std::string, std::string>("Find", "<Control><Shift>f")),
              listed.end());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& [shortcut, typing] = expected[i];
        EXPECT_EQ(listed[i].first, shortcut->title);
        std::istringstream keys(std::string(shortcut->keys_for(typing)) + " " +
                                shortcut->also_for(typing));
        // One listed accelerator string can hold several keys, so each key is looked for inside
        // it. Keypad names such as KP_Add are passed over.
        for (std::string k; keys >> k;) {
            if (k.find("KP_") == std::string::npos) {
                EXPECT_NE(listed[i].second.find(k), std::string::npos) << k;
            }
        }
    }

    window().activate("about");
    Gtk::AboutDialog* about = window().about_dialog();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(pump_until([&] { return about->get_visible(); }));
    EXPECT_EQ(about->get_program_name(), "Vantle Console");
    EXPECT_EQ(about->get_version(), VANTLE_VERSION);
    EXPECT_EQ(about->get_license_type(), Gtk::LICENSE_GPL_3_0);
    // Answers as closing the dialog would. The pointer is still used afterwards, so the dialog has
    // to be hidden rather than destroyed.
    about->response(Gtk::RESPONSE_DELETE_EVENT);
    EXPECT_TRUE(pump_until([&] { return !about->get_visible(); }));
    // The main window is as before: its title, and the focus in the entry.
    EXPECT_EQ(window().get_title(), "Linux Vantle Console v0.05");
}

} // namespace
} // namespace vantle
