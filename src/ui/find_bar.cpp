// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/find_bar.hpp"

#include <algorithm>

namespace vantle {

namespace {
// New text while the bar is open is searched at most this often.
constexpr unsigned research_ms = 200;
} // namespace

FindBar::FindBar(FindTarget& target) : m_target(target) {
    m_entry.set_width_chars(30);
    m_entry.set_placeholder_text("Find in the console");
    m_previous.set_image_from_icon_name("go-up-symbolic", Gtk::ICON_SIZE_BUTTON);
    m_previous.set_tooltip_text("Previous match (Shift+Enter)");
    m_next.set_image_from_icon_name("go-down-symbolic", Gtk::ICON_SIZE_BUTTON);
    m_next.set_tooltip_text("Next match (Enter)");
    m_result.set_width_chars(12);
    m_result.set_xalign(0);
    m_box.pack_start(m_entry, false, false);
    m_box.pack_start(m_previous, false, false);
    m_box.pack_start(m_next, false, false);
    m_box.pack_start(m_result, false, false);
    add(m_box);
    connect_entry(m_entry);
    set_show_close_button(true);
    m_box.show_all();

    m_entry.signal_search_changed().connect([this] { search(); });
    m_entry.signal_activate().connect([this] { next(); });
    m_entry.signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            const bool shift = event->state & GDK_SHIFT_MASK;
            if (shift && (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)) {
                previous();
                return true;
            }
            return false;
        },
        false);
    m_previous.signal_clicked().connect([this] { previous(); });
    m_next.signal_clicked().connect([this] { next(); });
    property_search_mode_enabled().signal_changed().connect([this] { on_mode_changed(); });
    m_text_changed = m_target.signal_text_changed().connect([this] {
        if (m_open && !m_entry.get_text().empty() && !m_research.connected())
            m_research = Glib::signal_timeout().connect(
                [this] {
                    search();
                    return false;
                },
                research_ms);
    });
}

void FindBar::open() {
    set_search_mode(true);
    m_entry.grab_focus();
    m_entry.select_region(0, -1);
}

void FindBar::on_mode_changed() {
    const bool open = get_search_mode();
    if (open == m_open)
        return;
    m_open = open;
    m_target.hold_view(open);
    if (open) {
        search();
        return;
    }
    // A search still pending would mark matches again after the bar has closed.
    m_research.disconnect();
    m_matches.clear();
    m_target.show_matches({}, std::nullopt);
    m_result.set_text("");
    m_closed.emit();
}

void FindBar::search() {
    m_research.disconnect();
    const std::string needle = m_entry.get_text();
    // The match to stay on: the current one, or on a new search the first from the screen on.
    const bool had = m_current < m_matches.size();
    // Copied before m_matches is replaced below. Typing another letter thus stays at the current
    // match if it still fits, or moves on to the next one after it.
    const TextPos from = had ? m_matches[m_current].from : m_target.first_shown();
    m_matches = m_target.find_all(needle);
    // The binary search relies on the matches being in text order. With none at or after the
    // position, the first match becomes current.
    auto it = std::lower_bound(m_matches.begin(), m_matches.end(), from,
                               [](const TextRange& r, const TextPos& p) { return r.from < p; });
    m_current = it == m_matches.end() ? 0 : static_cast<std::size_t>(it - m_matches.begin());
    show();
}

void FindBar::step(int direction) {
    if (m_matches.empty()) {
        search();
        return;
    }
    const auto n = static_cast<long>(m_matches.size());
    // Adding n keeps the remainder from going negative: with 17 matches, back from index 0 gives
    // (0 - 1 + 17) % 17 = 16, and forward from 16 gives 0.
    m_current = static_cast<std::size_t>((static_cast<long>(m_current) + direction + n) % n);
    show();
}

void FindBar::show() {
    if (m_entry.get_text().empty()) {
        m_result.set_text("");
        m_target.show_matches({}, std::nullopt);
        return;
    }
    if (m_matches.empty()) {
        m_result.set_text("Not found");
        m_target.show_matches({}, std::nullopt);
        return;
    }
    m_result.set_text(std::to_string(m_current + 1) + " of " + std::to_string(m_matches.size()));
    const TextRange current = m_matches[m_current];
    m_target.show_matches(m_matches, current);
}

} // namespace vantle
