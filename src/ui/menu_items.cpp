// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/menu_items.hpp"

#include "ui/shortcuts.hpp"

namespace vantle {

// Builds menu entries for an action in two forms, a Gio model item and a GTK widget, both taking
// the key to display from shortcut_of(). The key starts at 0, meaning no shortcut, and the model
// item then gets no accel attribute.
Glib::RefPtr<Gio::MenuItem> menu_item(const char* label, const char* action, bool typing) {
    auto item = Gio::MenuItem::create(label, action);
    guint key = 0;
    GdkModifierType mods{};
    shortcut_of(action, key, mods, typing);
    if (key != 0) {
        gchar* accel = gtk_accelerator_name(key, mods);
        item->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(accel));
        g_free(accel);
    }
    return item;
}

Gtk::MenuItem* popup_item(const char* label, const char* action, bool check, bool typing) {
    Gtk::MenuItem* item = check ? Gtk::make_managed<Gtk::CheckMenuItem>(label, true)
                                : Gtk::make_managed<Gtk::MenuItem>(label, true);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(item->gobj()), action);
    guint key = 0;
    GdkModifierType mods{};
    shortcut_of(action, key, mods, typing);
    // This only draws the key beside the label; it does not bind it.
    if (auto* accel_label = dynamic_cast<Gtk::AccelLabel*>(item->get_child()))
        accel_label->set_accel(key, Gdk::ModifierType(mods));
    return item;
}

} // namespace vantle
