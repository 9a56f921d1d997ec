// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/shortcuts.hpp"

#include <cstring>
#include <gtk/gtk.h>
#include <sstream>

namespace vantle {

const std::vector<Shortcut>& shortcuts() {
    static const std::vector<Shortcut> table = {
        {"Console", "Find", "win.find", "<Control>f"},
        {"Console", "Clear the console", "win.clear", "<Control>l"},
        {"Console", "Save the console's text", "win.save-text", "<Control>s"},
        {"Console", "Record to a file, or stop recording", "win.record", "<Control>r"},
        {"Console", "Show control codes and sequences as they came, or as a terminal shows them",
         "win.show-control-codes", "<Control><Shift>k"},
        {"Console", "Show the bytes that came in hex, or as text", "win.show-hex",
         "<Control><Shift>x"},
        {"Console", "Show the time of each line, or not", "win.show-time", "<Control><Shift>t"},
        {"Console", "A lone carriage return goes back to the line's start, or ends the line",
         "win.carriage-return-moves", "<Control><Shift>r"},
        {"Console", "Larger text", "win.zoom-in", "<Control>plus <Control>equal <Control>KP_Add"},
        {"Console", "Smaller text", "win.zoom-out", "<Control>minus <Control>KP_Subtract"},
        {"Console", "Text back to 12 pt", "win.zoom-reset", "<Control>0 <Control>KP_0"},
        {"Console", "Keyboard shortcuts", "win.shortcuts", "<Control>question"},
        {"Find", "Next match", "win.find-next", "<Control>g", "Return"},
        {"Find", "Previous match", "win.find-previous", "<Control><Shift>g", "<Shift>Return"},
        {"Find", "Close the find bar", nullptr, "", "Escape"},
        {"Command line", "Send; pasted lines go one command line each", nullptr, "", "Return"},
        {"Command line", "Older command", nullptr, "", "Up"},
        {"Command line", "Newer command, then back to what was typed", nullptr, "", "Down"},
        // Keys no typing needs, so a board is not reset by a slip while writing a command.
        {"Line", "Raise or lower DTR", "win.dtr", "F7"},
        {"Line", "Raise or lower RTS", "win.rts", "F8"},
        {"Line", "Send a break", "win.send-break", "<Control>b"},
    };
    return table;
}

namespace {

std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

bool is_letter(guint keyval) {
    return gdk_keyval_to_lower(keyval) != gdk_keyval_to_upper(keyval);
}

} // namespace

const char* action_for_key(guint keyval, GdkModifierType state) {
    const guint mods = state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(keyval);
    for (const Shortcut& s : shortcuts()) {
        if (s.action == nullptr)
            continue;
        for (const std::string& accel : words(s.keys)) {
            guint want_key = 0;
            GdkModifierType want_mods{};
            gtk_accelerator_parse(accel.c_str(), &want_key, &want_mods);
            // Shift tells Ctrl+G from Ctrl+Shift+G, but it is part of typing "+" or "?".
            const guint ignored = is_letter(want_key) ? 0 : GDK_SHIFT_MASK;
            if (key == gdk_keyval_to_lower(want_key) &&
                (mods & ~ignored) == (static_cast<guint>(want_mods) & ~ignored))
                return s.action;
        }
    }
    return nullptr;
}

void shortcut_of(const char* action, guint& keyval, GdkModifierType& mods) {
    keyval = 0;
    mods = GdkModifierType(0);
    for (const Shortcut& s : shortcuts())
        if (s.action != nullptr && std::strcmp(s.action, action) == 0) {
            gtk_accelerator_parse(words(s.keys).front().c_str(), &keyval, &mods);
            return;
        }
}

std::string shortcuts_window_ui() {
    std::string ui = "<interface><object class=\"GtkShortcutsWindow\" id=\"shortcuts\">"
                     "<property name=\"modal\">False</property>"
                     "<child><object class=\"GtkShortcutsSection\">"
                     "<property name=\"visible\">True</property>"
                     "<property name=\"section-name\">console</property>";
    std::string group;
    for (const Shortcut& s : shortcuts()) {
        if (s.group != group) {
            if (!group.empty())
                ui += "</object></child>";
            group = s.group;
            ui += "<child><object class=\"GtkShortcutsGroup\">"
                  "<property name=\"visible\">True</property><property name=\"title\">" +
                  group + "</property>";
        }
        // The keypad's twins of keys are left out of the list: they only make it longer.
        std::string keys;
        for (const std::string& key : words((std::string(s.keys) + " " + s.also).c_str()))
            if (key.find("KP_") == std::string::npos)
                keys += (keys.empty() ? "" : " ") + key;
        gchar* escaped = g_markup_escape_text(keys.c_str(), -1);
        gchar* title = g_markup_escape_text(s.title, -1);
        ui += std::string("<child><object class=\"GtkShortcutsShortcut\">"
                          "<property name=\"visible\">True</property>"
                          "<property name=\"accelerator\">") +
              escaped + "</property><property name=\"title\">" + title + "</property></object>" +
              "</child>";
        g_free(escaped);
        g_free(title);
    }
    ui += "</object></child></object></child></object></interface>";
    return ui;
}

} // namespace vantle
