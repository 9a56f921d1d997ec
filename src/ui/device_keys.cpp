// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/device_keys.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

namespace vantle {

namespace {

struct Named {
    guint keyval;
    Key key;
};

constexpr Named named_keys[] = {
    {GDK_KEY_Return, Key::enter},
    {GDK_KEY_KP_Enter, Key::enter},
    {GDK_KEY_ISO_Enter, Key::enter},
    {GDK_KEY_BackSpace, Key::backspace},
    {GDK_KEY_Tab, Key::tab},
    {GDK_KEY_KP_Tab, Key::tab},
    {GDK_KEY_ISO_Left_Tab, Key::tab},
    {GDK_KEY_Escape, Key::escape},
    {GDK_KEY_Up, Key::up},
    {GDK_KEY_KP_Up, Key::up},
    {GDK_KEY_Down, Key::down},
    {GDK_KEY_KP_Down, Key::down},
    {GDK_KEY_Right, Key::right},
    {GDK_KEY_KP_Right, Key::right},
    {GDK_KEY_Left, Key::left},
    {GDK_KEY_KP_Left, Key::left},
    {GDK_KEY_Home, Key::home},
    {GDK_KEY_KP_Home, Key::home},
    {GDK_KEY_End, Key::end},
    {GDK_KEY_KP_End, Key::end},
    {GDK_KEY_Insert, Key::insert},
    {GDK_KEY_KP_Insert, Key::insert},
    {GDK_KEY_Delete, Key::delete_key},
    {GDK_KEY_KP_Delete, Key::delete_key},
    {GDK_KEY_Page_Up, Key::page_up},
    {GDK_KEY_KP_Page_Up, Key::page_up},
    {GDK_KEY_Page_Down, Key::page_down},
    {GDK_KEY_KP_Page_Down, Key::page_down},
    {GDK_KEY_F1, Key::f1},
    {GDK_KEY_F2, Key::f2},
    {GDK_KEY_F3, Key::f3},
    {GDK_KEY_F4, Key::f4},
    {GDK_KEY_F5, Key::f5},
    {GDK_KEY_F6, Key::f6},
    {GDK_KEY_F7, Key::f7},
    {GDK_KEY_F8, Key::f8},
    {GDK_KEY_F9, Key::f9},
    {GDK_KEY_F10, Key::f10},
    {GDK_KEY_F11, Key::f11},
    {GDK_KEY_F12, Key::f12},
};

} // namespace

std::optional<KeyPress> key_press_of(const GdkEventKey& event) {
    const guint mods = event.state & gtk_accelerator_get_default_mod_mask();
    KeyPress press;
    press.shift = mods & GDK_SHIFT_MASK;
    press.control = mods & GDK_CONTROL_MASK;
    press.alt = mods & GDK_MOD1_MASK;
    for (const Named& named : named_keys)
        if (named.keyval == event.keyval) {
            press.key = named.key;
            // Shift+Tab comes as ISO_Left_Tab, Shift already in it.
            press.shift = press.shift || event.keyval == GDK_KEY_ISO_Left_Tab;
            return press;
        }
    // A character key: its character, Shift (and Caps Lock, AltGr) already applied.
    const gunichar c = gdk_keyval_to_unicode(event.keyval);
    if (c == 0 || g_unichar_iscntrl(c))
        return std::nullopt;
    press.key = Key::text;
    press.character = c;
    return press;
}

} // namespace vantle
