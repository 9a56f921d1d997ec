// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>

namespace vantle {

// An item of the menu button's menu that runs the window's `action` ("win.clear"), with the
// action's shortcut beside it: its key while typing into the device, with `typing`.
Glib::RefPtr<Gio::MenuItem> menu_item(const char* label, const char* action, bool typing);

// The same for the console's context menu; `check` makes it a check item, for an action with a
// state.
Gtk::MenuItem* popup_item(const char* label, const char* action, bool check, bool typing);

} // namespace vantle
