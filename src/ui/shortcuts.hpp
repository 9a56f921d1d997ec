// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every keyboard shortcut of the main window in one table: the window's key handling, the menus'
// accelerator labels and the "Keyboard Shortcuts" window are all made from it. There are two sets
// of keys. While the keyboard types commands, the console's own are Ctrl with a letter and a few
// others. While it types into the device, the device needs Ctrl with every letter and the F-keys
// (Ctrl+C above all), so the console's own move to Ctrl+Shift, as in terminals.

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
    // The same two while the keyboard types into the device; nullptr: as above.
    const char* typing_keys = nullptr;
    const char* typing_also = nullptr;

    const char* keys_for(bool typing) const { return typing && typing_keys ? typing_keys : keys; }
    const char* also_for(bool typing) const { return typing && typing_also ? typing_also : also; }
};

const std::vector<Shortcut>& shortcuts();

// The action (e.g. "win.clear") that a key press stands for, or nullptr; `typing`: while the
// keyboard types into the device.
const char* action_for_key(guint keyval, GdkModifierType state, bool typing = false);

// The first key of `action`'s shortcut, as gtk_accelerator_parse gives it; 0 when it has none.
void shortcut_of(const char* action, guint& keyval, GdkModifierType& mods, bool typing = false);

// GtkBuilder text of the "Keyboard Shortcuts" window (a GtkShortcutsWindow, id "shortcuts"): a
// section of the keys while typing commands ("commands"), one while typing into the device
// ("typing").
std::string shortcuts_window_ui();

} // namespace vantle
