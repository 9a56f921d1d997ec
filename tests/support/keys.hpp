// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <gtkmm.h>

namespace vantle::test {

// Feeds a key press (and its release) to `widget` as the keyboard would: a top-level window
// hands it to its shortcuts and then to the focus widget. The hardware keycode is the keymap's,
// so GTK's own key bindings see the key they expect.
inline void press_key(Gtk::Widget& widget, guint keyval,
                      GdkModifierType mods = GdkModifierType(0)) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 keycode = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
        event->key.keyval = keyval;
        event->key.state = mods;
        event->key.hardware_keycode = keycode;
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(
            event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_widget_event(widget.gobj(), event);
        gdk_event_free(event);
        // What the press started takes its place before the release comes, as it has by the
        // time a person lets go of the key: a bar that opens is on the screen, its entry too.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        GtkWidget* top = gtk_widget_get_toplevel(widget.gobj());
        auto focus = [top] {
            return GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
        };
        while (type == GDK_KEY_PRESS && focus() && !gtk_widget_get_realized(focus()) &&
               std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
    }
}

} // namespace vantle::test
