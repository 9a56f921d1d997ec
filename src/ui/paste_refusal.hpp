// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/scoped_connection.hpp"

#include <cstddef>
#include <gtkmm.h>
#include <optional>

namespace vantle {

// A GtkEntry cuts what is inserted at its length limit, without a word: a long paste loses its
// end, and sent as commands, its last line goes out cut. This refuses whole whatever would not
// fit (a paste with the keys or the menu, the middle button, a drop, any insertion), and the entry
// keeps what it had, also the selection that the paste was to replace.
class PasteRefusal {
public:
    // What a GtkEntry's text can take at most: its store of 64 KiB less the closing zero byte.
    static constexpr std::size_t buffer_bytes = 65534;

    explicit PasteRefusal(Gtk::Entry& entry);
    PasteRefusal(const PasteRefusal&) = delete;
    PasteRefusal& operator=(const PasteRefusal&) = delete;

    // Emitted after a refusal, with the bytes the entry's text would have had.
    sigc::signal<void(std::size_t)>& signal_refused() { return m_refused; }

private:
    bool fits(const Glib::ustring& text) const;
    void on_delete(int start, int end);
    void on_insert(const Glib::ustring& text, int* position);

    Gtk::Entry& m_entry;
    sigc::signal<void(std::size_t)> m_refused;
    // What the change going on now deleted: a paste deletes the selection before it inserts.
    struct Deleted {
        int start;
        Glib::ustring text;
    };
    std::optional<Deleted> m_deleted;
    ScopedConnection m_forget; // the change is over at the next turn of the loop
    ScopedConnection m_on_delete;
    ScopedConnection m_on_insert;
};

} // namespace vantle
