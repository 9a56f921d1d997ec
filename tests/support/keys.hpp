#pragma once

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
    }
}

} // namespace vantle::test
