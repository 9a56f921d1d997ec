// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <initializer_list>
#include <string_view>

namespace vantle::test {

// Keys pressed on the X server itself (XTest), as a person presses them: the window that has the
// keyboard gets them through X, GTK's input method and its key handling. Tests that use it run
// on a display of their own, where no other window takes the keyboard.
class XKeys {
public:
    // `held` (Control_L, Shift_L, Alt_L, …) are held down while `key` is pressed.
    void press(KeySym key, std::initializer_list<KeySym> held = {}) const {
        for (KeySym h : held)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, h), True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        for (auto h = std::rbegin(held); h != std::rend(held); ++h)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *h), False, CurrentTime);
        XFlush(m_display);
    }
    // Printable ASCII, Shift pressed where the keyboard needs it.
    void type(std::string_view text) const {
        for (const char c : text) {
            const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(m_display, sym);
            if (XkbKeycodeToKeysym(m_display, code, 0, 0) == sym)
                press(sym);
            else
                press(sym, {XK_Shift_L});
        }
    }

private:
    Display* m_display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
};

} // namespace vantle::test
