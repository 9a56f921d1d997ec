// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/find_target.hpp"
#include "ui/scoped_connection.hpp"

#include <gtkmm.h>

namespace vantle {

// The find bar above the console: searches as the user types, ignoring case, marks every match,
// selects the current one and shows "3 of 17" or "Not found". Enter or next() goes to the next
// match, Shift+Enter or previous() to the one before; both wrap around. Escape closes it. While
// it is open, new text does not move the view, and the matches follow the text.
class FindBar : public Gtk::SearchBar {
public:
    explicit FindBar(FindTarget& target);

    // Opens the bar with the focus in its entry, its text selected.
    void open();
    void next() { step(+1); }
    void previous() { step(-1); }

    Gtk::SearchEntry& entry() { return m_entry; }
    // "3 of 17", "Not found", or nothing.
    Glib::ustring result() const { return m_result.get_text(); }
    // The bar has closed (Escape, or its close button).
    sigc::signal<void()>& signal_closed() { return m_closed; }

private:
    void search();
    void step(int direction);
    void show();
    void on_mode_changed();

    FindTarget& m_target;
    Gtk::Box m_box{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::SearchEntry m_entry;
    Gtk::Label m_result;
    Gtk::Button m_previous;
    Gtk::Button m_next;
    std::vector<TextRange> m_matches;
    std::size_t m_current = 0;
    bool m_open = false;
    sigc::signal<void()> m_closed;
    // The target may outlive the bar, and a search may be pending when the bar goes.
    ScopedConnection m_text_changed;
    ScopedConnection m_research; // new text: search again, once the flood pauses for a moment
};

} // namespace vantle
