// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shortcuts.hpp"

#include <cstring>
#include <gtk/gtk.h>
#include <sstream>

namespace vantle {

// One table of shortcuts feeds the key handling, the look-up of an action's key and the shortcuts
// window, so the three agree. Most look-ups take a `typing` flag, as many actions have other keys
// while the device is typed into, where plain Ctrl+letter belongs to the device. An entry with a
// null action is listed in the window but never matched to a key. The order matters: the first
// match wins, and the entries of a group stand together, as the window opens a new heading
// whenever the group changes. The table is built at the first call and lasts as long as the
// program.
const std::vector<Shortcut>& shortcuts() {
    static const std::vector<Shortcut> table = {
        {"Console", "Find", "win.find", "<Control>f", "", "<Control><Shift>f"},
        {"Console", "Clear the console", "win.clear", "<Control>l", "", "<Control><Shift>l"},
        {"Console", "Save the console's text", "win.save-text", "<Control>s", "",
         "<Control><Shift>s"},
        // Ctrl+Shift+R is the carriage return's, below.
        {"Console", "Record to a file, or stop recording", "win.record", "<Control>r", "",
         "<Control><Shift>e"},
        {"Console", "Show control codes and sequences as they came, or as a terminal shows them",
         "win.show-control-codes", "<Control><Shift>k"},
        {"Console", "Show the bytes that came in hex, or as text", "win.show-hex",
         "<Control><Shift>x"},
        {"Console", "Show the time of each line, or not", "win.show-time", "<Control><Shift>t"},
        {"Console", "Show what is sent among the device's text, or not", "win.show-sent",
         "<Control><Shift>w"},
        {"Console", "A lone carriage return goes back to the line's start, or ends the line",
         "win.carriage-return-moves", "<Control><Shift>r"},
        {"Console", "Larger text", "win.zoom-in", "<Control>plus <Control>equal <Control>KP_Add"},
        {"Console", "Smaller text", "win.zoom-out", "<Control>minus <Control>KP_Subtract"},
        {"Console", "Text back to 12 pt", "win.zoom-reset", "<Control>0 <Control>KP_0"},
        {"Console", "Keyboard shortcuts", "win.shortcuts", "<Control>question"},
        {"Console", "Type into the device, or type commands", "win.type-into-device",
         "<Control><Shift>d"},
        {"Find", "Next match", "win.find-next", "<Control>g", "Return", "<Control><Shift>g"},
        {"Find", "Previous match", "win.find-previous", "<Control><Shift>g", "<Shift>Return",
         "<Control><Shift>h"},
        {"Find", "Close the find bar", nullptr, "", "Escape"},
        {"Command line", "Send; pasted lines go one command line each", nullptr, "", "Return", "",
         ""},
        {"Command line", "Older command", nullptr, "", "Up", "", ""},
        {"Command line", "Newer command, then back to what was typed", nullptr, "", "Down", "", ""},
        {"Typing into the device", "Copy the selection", nullptr, "", "", "", "<Control><Shift>c"},
        {"Typing into the device", "Paste, as typed", nullptr, "", "", "",
         "<Control><Shift>v <Shift>Insert"},
        {"Typing into the device", "Select everything", nullptr, "", "", "", "<Control><Shift>a"},
        {"Typing into the device", "Scroll a page up or down", nullptr, "", "", "",
         "<Shift>Page_Up <Shift>Page_Down"},
        {"Typing into the device", "Scroll to the start or the end", nullptr, "", "", "",
         "<Shift>Home <Shift>End"},
        // Keys no typing needs, so a board is not reset by a slip while writing a command. The
        // device has the F-keys while it is typed into: the menu has these then.
        {"Line", "Raise or lower DTR", "win.dtr", "F7", "", ""},
        {"Line", "Raise or lower RTS", "win.rts", "F8", "", ""},
        {"Line", "Send a break", "win.send-break", "<Control>b", "", "<Control><Shift>b"},
    };
    return table;
}

namespace {

// Splits at white space; an empty text gives no words, which is how an entry without keys in a set
// drops out. `text` must not be null.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

bool is_letter(guint keyval) {
    // Only a key with two cases differs here: "g" does, while "plus", "0" and "F7" come back the
    // same from both.
    return gdk_keyval_to_lower(keyval) != gdk_keyval_to_upper(keyval);
}

} // namespace

const char* action_for_key(guint keyval, GdkModifierType state, bool typing) {
    // Drops Caps Lock, Num Lock and the mouse buttons, which would otherwise keep a shortcut from
    // matching.
    const guint mods = state & gtk_accelerator_get_default_mod_mask();
    // With Shift held the key arrives as "G", so both sides are compared in lower case and Shift
    // is left to the modifiers.
    const guint key = gdk_keyval_to_lower(keyval);
    for (const Shortcut& s : shortcuts()) {
        if (s.action == nullptr)
            continue;
        for (const std::string& accel : words(s.keys_for(typing))) {
            guint want_key = 0;
            GdkModifierType want_mods{};
            gtk_accelerator_parse(accel.c_str(), &want_key, &want_mods);
            // Shift tells Ctrl+G from Ctrl+Shift+G, but it is part of typing "+" or "?".
            const guint ignored = is_letter(want_key) ? 0 : GDK_SHIFT_MASK;
            // Ctrl+Shift+G has one modifier more than "<Control>g", so it goes on to the entry
            // that asks for Shift. Where "+" is typed with Shift, Ctrl and Shift with "+" still
            // match "<Control>plus", as Shift is taken off both sides. The same goes for other
            // keys without case: Shift+F7 matches "F7".
            if (key == gdk_keyval_to_lower(want_key) &&
                (mods & ~ignored) == (static_cast<guint>(want_mods) & ~ignored))
                return s.action;
        }
    }
    return nullptr;
}

void shortcut_of(const char* action, guint& keyval, GdkModifierType& mods, bool typing) {
    // Cleared first, so an unknown action, or one without keys in this set, leaves 0 and no
    // modifiers.
    keyval = 0;
    mods = GdkModifierType(0);
    for (const Shortcut& s : shortcuts())
        if (s.action != nullptr && std::strcmp(s.action, action) == 0) {
            // Only the first key is given: of "<Control>plus <Control>equal <Control>KP_Add", that
            // is Ctrl and plus.
            if (const std::vector<std::string> keys = words(s.keys_for(typing)); !keys.empty())
                gtk_accelerator_parse(keys.front().c_str(), &keyval, &mods);
            return;
        }
}

namespace {

// A section of the window: every shortcut with keys in that set, under its group's heading.
std::string shortcuts_section(const char* name, const char* title, bool typing) {
    std::string ui = std::string("<child><object class=\"GtkShortcutsSection\">"
                                 "<property name=\"visible\">True</property>"
                                 "<property name=\"section-name\">") +
                     name + "</property><property name=\"title\">" + title + "</property>";
    std::string group;
    for (const Shortcut& s : shortcuts()) {
        // The keypad's twins of keys are left out of the list: they only make it longer.
        std::string keys;
        // Both kinds of keys go into one string, separated by spaces, which GTK shows as
        // alternatives: the three keys of "win.zoom-in" become "<Control>plus <Control>equal".
        for (const std::string& key :
             words((std::string(s.keys_for(typing)) + " " + s.also_for(typing)).c_str()))
            if (key.find("KP_") == std::string::npos)
                keys += (keys.empty() ? "" : " ") + key;
        // Left out before the heading is looked at, so a group with nothing to show in this set
        // gets no heading.
        if (keys.empty())
            continue;
        // The group before is closed only when another begins; the last one is closed at the end.
        if (s.group != group) {
            if (!group.empty())
                ui += "</object></child>";
            group = s.group;
            ui += "<child><object class=\"GtkShortcutsGroup\">"
                  "<property name=\"visible\">True</property><property name=\"title\">" +
                  group + "</property>";
        }
        // An accelerator such as "<Control>f" holds angle brackets, which the XML would take for a
        // tag. Titles are escaped too, as they may hold such characters.
        gchar* escaped = g_markup_escape_text(keys.c_str(), -1);
        gchar* shown = g_markup_escape_text(s.title, -1);
        ui += std::string("<child><object class=\"GtkShortcutsShortcut\">"
                          "<property name=\"visible\">True</property>"
                          "<property name=\"accelerator\">") +
              escaped + "</property><property name=\"title\">" + shown + "</property></object>" +
              "</child>";
        // GLib allocates both strings, and `ui` has its own copy of them by now.
        g_free(escaped);
        g_free(shown);
    }
    // Closes the last group, then the section. This counts on at least one shortcut having been
    // listed, as is so for both sets.
    return ui + "</object></child></object></child>";
}

} // namespace

// XML for GtkBuilder, from which the window is fetched by the id "shortcuts". The two sections
// come from the same table, once with each set of keys, and need section names that differ. Not
// modal, so that the shortcuts can be tried while the list is open.
std::string shortcuts_window_ui() {
    return "<interface><object class=\"GtkShortcutsWindow\" id=\"shortcuts\">"
           "<property name=\"modal\">False</property>" +
           shortcuts_section("commands", "Typing Commands", false) +
           shortcuts_section("typing", "Typing into the Device", true) + "</object></interface>";
}

} // namespace vantle
