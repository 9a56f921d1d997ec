// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/scoped_connection.hpp"

#include <cstddef>
#include <gtkmm.h>
#include <optional>

namespace vantle {

// A GtkEntry cuts what is inserted at its length limit, without a word: a long paste loses its
// end, and sent as commands, its last line goes out cut. GTK also cuts pasted text at a zero byte.
// This refuses whole whatever would not fit (a paste with the keys or the menu, the middle button,
// a drop, any insertion) and any paste or drop that holds a zero byte, and the entry keeps what it
// had, also the selection that the paste was to replace.
//
// The pastes it makes itself, so as to see the bytes that come: the paste keys and the menu paste
// the clipboard at the cursor, over the selection; the middle button pastes the primary selection
// where it is pressed, over the selection only when pressed inside it, as GTK's own paste does.
class PasteRefusal : public sigc::trackable {
public:
    // What a GtkEntry's text can take at most: its store of 64 KiB less the closing zero byte.
    static constexpr std::size_t buffer_bytes = 65534;

    struct Refused {
        enum class Why { too_long, zero_byte };
        Why why = Why::too_long;
        std::size_t wanted = 0; // too long: the bytes the entry's text would have had
    };

    explicit PasteRefusal(Gtk::Entry& entry);
    ~PasteRefusal();
    PasteRefusal(const PasteRefusal&) = delete;
    PasteRefusal& operator=(const PasteRefusal&) = delete;

    // Emitted after a refusal.
    sigc::signal<void(Refused)>& signal_refused() { return m_refused; }

private:
    bool fits(const Glib::ustring& text) const;
    void on_delete(int start, int end);
    void on_insert(const Glib::ustring& text, int* position);
    static void on_paste_clipboard(GtkEntry* entry, gpointer self);
    bool on_button_press(GdkEventButton* event);
    // The character before which a press at the event's place falls.
    int position_at(const GdkEventButton* event);
    void on_pasted(const struct PastedText& pasted, std::optional<int> at);
    void on_drop(const Glib::RefPtr<Gdk::DragContext>& context, const Gtk::SelectionData& data,
                 guint time);

    Gtk::Entry& m_entry;
    sigc::signal<void(Refused)> m_refused;
    // What the change going on now deleted: a paste deletes the selection before it inserts.
    struct Deleted {
        int start;
        Glib::ustring text;
    };
    std::optional<Deleted> m_deleted;
    gulong m_on_paste = 0;
    ScopedConnection m_forget; // the change is over at the next turn of the loop
    ScopedConnection m_on_delete;
    ScopedConnection m_on_insert;
    ScopedConnection m_on_button;
    ScopedConnection m_on_drop;
};

} // namespace vantle
