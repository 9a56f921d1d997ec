// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_line.hpp"

#include <algorithm>

namespace vantle {

// Shows one line of text made of a state and keyed notes. set_state and set_note each change only
// their own part and then call refresh, which builds the label anew from both, so neither disturbs
// the other.
StatusLine::StatusLine() {
    set_halign(Gtk::ALIGN_START);
    set_ellipsize(Pango::ELLIPSIZE_END);
    set_margin_start(10);
    set_margin_end(10);
    set_margin_top(2);
    set_margin_bottom(2);
    set_selectable(true); // so a path or an error can be copied out of it
    set_can_focus(false);
    if (AtkObject* accessible = gtk_widget_get_accessible(Gtk::Widget::gobj())) {
        atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
        atk_object_set_name(accessible, "Status");
    }
}

void StatusLine::set_state(const std::string& text) {
    m_state = text;
    refresh();
}

void StatusLine::set_note(const std::string& key, const std::string& text) {
    auto it = std::find_if(m_notes.begin(), m_notes.end(),
                           [&key](const auto& note) { return note.first == key; });
    if (text.empty()) {
        if (it != m_notes.end())
            m_notes.erase(it);
    } else if (it != m_notes.end()) {
        // A replaced note keeps its place in the line; a new key goes to the end.
        it->second = text;
    } else {
        m_notes.emplace_back(key, text);
    }
    refresh();
}

void StatusLine::refresh() {
    std::string text = m_state;
    // State "A" with notes "B" and "C" gives "A · B · C"; an empty state gives "B · C".
    for (const auto& note : m_notes)
        text += (text.empty() ? "" : " · ") + note.second;
    set_text(text);
}

} // namespace vantle
