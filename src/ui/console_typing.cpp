// SPDX-License-Identifier: GPL-3.0-or-later
// The console view while the user types into the device: each key goes out as the key map
// makes it; plain characters go through the input method first, for dead keys, compose and the
// like. The view keeps for itself only what terminals keep: Ctrl+Shift+C, V and A, Shift+Insert,
// and Shift with the keys that move through the scrollback.
#include "ui/console_view.hpp"
#include "ui/device_keys.hpp"
#include "ui/pasted_text.hpp"

#include <gdk/gdkkeysyms.h>

namespace vantle {

namespace {

void on_commit(GtkIMContext*, const gchar* text, gpointer view) {
    static_cast<ConsoleView*>(view)->on_input_method_commit(text);
}

} // namespace

void ConsoleView::connect_input_method() {
    g_signal_connect(m_input_method.get(), "commit", G_CALLBACK(&on_commit), this);
    Gtk::Widget& canvas = this->canvas();
    // Each looks for the input method anew: it goes before the canvas does.
    canvas.signal_key_release_event().connect([this](GdkEventKey* event) {
        return m_typing && m_input_method &&
               gtk_im_context_filter_keypress(m_input_method.get(), event);
    });
    canvas.signal_focus_in_event().connect([this](GdkEventFocus*) {
        if (m_typing && m_input_method)
            gtk_im_context_focus_in(m_input_method.get());
        return false;
    });
    canvas.signal_focus_out_event().connect([this](GdkEventFocus*) {
        if (m_typing && m_input_method)
            gtk_im_context_focus_out(m_input_method.get());
        return false;
    });
    canvas.signal_realize().connect([this] {
        gtk_im_context_set_client_window(m_input_method.get(), this->canvas().get_window()->gobj());
    });
    canvas.signal_unrealize().connect([this] {
        if (m_input_method)
            gtk_im_context_set_client_window(m_input_method.get(), nullptr);
    });
}

void ConsoleView::disconnect_input_method() {
    gtk_im_context_set_client_window(m_input_method.get(), nullptr);
    g_signal_handlers_disconnect_by_data(m_input_method.get(), this);
    m_input_method.reset();
}

void ConsoleView::on_input_method_commit(const char* text) {
    if (m_typing && text)
        type(text);
}

void ConsoleView::set_typing(bool on) {
    if (on == m_typing)
        return;
    m_typing = on;
    GtkIMContext* im = m_input_method.get();
    gtk_im_context_reset(im);
    if (on) {
        canvas().grab_focus();
        gtk_im_context_focus_in(im);
    } else {
        gtk_im_context_focus_out(im);
    }
}

void ConsoleView::type(const std::string& bytes) {
    if (bytes.empty())
        return;
    // As a terminal does: what is typed is answered at the end.
    scroll_by(static_cast<double>(m_model.lines().row_count()));
    m_typed.emit(bytes);
}

void ConsoleView::paste_to_device(GdkAtom selection) {
    request_pasted_text(Gtk::Clipboard::get(selection),
                        sigc::mem_fun(*this, &ConsoleView::on_pasted));
}

void ConsoleView::on_pasted(const PastedText& pasted) {
    if (!m_typing)
        return;
    if (pasted.zero_byte) {
        m_paste_refused.emit();
        return;
    }
    if (!pasted.text.empty())
        type(paste_bytes(pasted.text.raw(), device_modes(), m_key_choices));
}

bool ConsoleView::on_typing_key(GdkEventKey* event) {
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const guint key = gdk_keyval_to_lower(event->keyval);
    if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
        switch (key) {
        case GDK_KEY_c:
            copy_selection();
            return true;
        case GDK_KEY_v:
            paste_to_device(GDK_SELECTION_CLIPBOARD);
            return true;
        case GDK_KEY_a:
            select_all();
            return true;
        default:
            break;
        }
    }
    if (mods == GDK_SHIFT_MASK) {
        const double page = m_model.page();
        const auto rows = static_cast<double>(m_model.lines().row_count());
        switch (event->keyval) {
        case GDK_KEY_Insert:
        case GDK_KEY_KP_Insert:
            paste_to_device(GDK_SELECTION_CLIPBOARD);
            return true;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            scroll_by(-page);
            return true;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
            scroll_by(page);
            return true;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home:
            scroll_by(-rows);
            return true;
        case GDK_KEY_End:
        case GDK_KEY_KP_End:
            scroll_by(rows);
            return true;
        default:
            break;
        }
    }
    // With Ctrl or Alt a key is the key map's; otherwise the input method may make a character
    // of it, or of it and the keys that follow.
    if ((mods & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0 &&
        gtk_im_context_filter_keypress(m_input_method.get(), event))
        return true;
    const std::optional<KeyPress> press = key_press_of(*event);
    if (!press)
        return false;
    type(key_bytes(*press, device_modes(), m_key_choices));
    return true;
}

} // namespace vantle
