// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every keyboard shortcut of the main window in one table: the window's key handling, the menus'
// accelerator labels and the "Keyboard Shortcuts" window are all made from it.

#include <gdk/gdk.h>
#include <string>
#include <vector>

namespace vantle {

struct Shortcut {
    const char* group;  // the heading it is listed under
    const char* title;  // what it does, as listed
    const char* action; // the window's action it activates; nullptr when a widget handles it
    // GTK accelerators, separated by blanks; the first is the one menus show. With an action,
    // the window handles them wherever the focus is.
    const char* keys;
    const char* also = ""; // further keys that a widget handles, listed only
};

const std::vector<Shortcut>& shortcuts();

// The action (e.g. "win.clear") that a key press stands for, or nullptr.
const char* action_for_key(guint keyval, GdkModifierType state);

// The first key of `action`'s shortcut, as gtk_accelerator_parse gives it.
void shortcut_of(const char* action, guint& keyval, GdkModifierType& mods);

// GtkBuilder text of the "Keyboard Shortcuts" window (a GtkShortcutsWindow, id "shortcuts").
std::string shortcuts_window_ui();

} // namespace vantle
