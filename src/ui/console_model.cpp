// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/console_model.hpp"

#include <algorithm>
#include <cmath>
#include <glib.h>

namespace vantle {

namespace {

// Keeps the top row, the selection and the matches of a find in step with the scrollback while it
// grows, is trimmed, wraps anew or changes mode. Calls that add text or change its limits or mode
// run after_trim, which shifts the stored positions by what went from the front and ends in
// settle. There the top row is pinned to the bottom while the view follows, and otherwise clamped
// to the rows that exist.
bool is_space(std::string_view text, std::size_t byte) {
    return byte >= text.size() || g_unichar_isspace(g_utf8_get_char(text.data() + byte));
}

} // namespace

void ConsoleModel::feed(std::span<const std::uint8_t> bytes, std::int64_t time_ms) {
    m_text.feed(bytes, time_ms);
    after_trim();
}

void ConsoleModel::append(std::string_view utf8) {
    feed({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()}, 0);
}

void ConsoleModel::show_sent(std::span<const std::uint8_t> bytes, std::int64_t time_ms) {
    m_text.show_sent(bytes, time_ms);
    after_trim();
}

void ConsoleModel::flush() {
    m_text.flush();
    after_trim();
}

void ConsoleModel::restart() {
    m_text.restart();
    after_trim();
}

void ConsoleModel::set_mode(ShowMode mode) {
    if (mode == m_text.mode())
        return;
    // Taken before the mode changes; only the line number is carried over, so a view that does not
    // follow comes back to the start of that line.
    const std::uint64_t top_line = first_shown().line;
    m_text.set_mode(mode);
    m_matches.clear();
    m_anchor = m_caret = lines().end();
    after_trim();
    if (!follows())
        m_top = static_cast<double>(lines().row_of({top_line, 0}));
    settle();
}

void ConsoleModel::set_limits(const Limits& limits) {
    m_text.set_limits(limits);
    after_trim();
}

// Text went from the front, perhaps: what pointed into it points at what is left.
void ConsoleModel::after_trim() {
    const std::uint64_t first = lines().first_line();
    // The cut counts from the start of the first kept line, so only positions in that line shift:
    // with 100 bytes cut, byte 130 becomes 30 and byte 40 becomes 0. Taking the count also resets
    // it, so it is read once and used for every position.
    const std::size_t cut = m_text.take_cut_bytes();
    auto keep = [&](TextPos& pos) {
        if (pos.line < first)
            pos = lines().begin();
        else if (pos.line == first)
            pos.byte = pos.byte > cut ? pos.byte - cut : 0;
        pos = lines().clamp(pos);
    };
    keep(m_anchor);
    keep(m_caret);
    // Relies on the matches being in text order: those that end within the dropped text form a
    // prefix, and the loop below can stop at the first one past the first line.
    const auto gone = std::find_if(m_matches.begin(), m_matches.end(), [&](const TextRange& r) {
        return r.to.line > first || (r.to.line == first && r.to.byte > cut);
    });
    m_matches.erase(m_matches.begin(), gone);
    for (TextRange& r : m_matches) {
        if (r.from.line > first)
            break;
        keep(r.from);
        keep(r.to);
    }
    const auto dropped = static_cast<double>(m_text.take_dropped_rows());
    // Subtracting the dropped rows keeps the same text in view: top row 200 becomes 170 after 30
    // rows go.
    m_top = std::max(0.0, m_top - dropped);
    settle();
}

void ConsoleModel::clear() {
    m_text.clear();
    // The counts are taken and thrown away, or the next after_trim would apply them to the new
    // text.
    m_text.take_dropped_rows();
    m_text.take_cut_bytes();
    m_matches.clear();
    m_anchor = m_caret = lines().begin();
    m_follow = true;
    m_top = 0;
}

void ConsoleModel::set_size(int columns, double page) {
    if (columns != lines().columns()) {
        // Row numbers change with the columns, so the place is remembered as a text position
        // before the change and looked up again after it.
        const TextPos shown = first_shown();
        m_text.set_columns(columns);
        if (!follows())
            m_top = static_cast<double>(lines().row_of(shown));
    }
    m_page = std::max(1.0, page);
    settle();
}

double ConsoleModel::bottom() const {
    // The highest top row, fractions included: 100 rows on a page of 24.5 give 75.5, and fewer
    // rows than a page give 0.
    return std::max(0.0, static_cast<double>(lines().row_count()) - m_page);
}

void ConsoleModel::settle() {
    m_top = follows() ? bottom() : std::clamp(m_top, 0.0, bottom());
}

TextPos ConsoleModel::first_shown() const {
    const auto top = lines().rows(first_row(), 1);
    return top.empty() ? lines().begin() : TextPos{top[0].line, top[0].begin};
}

void ConsoleModel::scroll_to(double row) {
    m_top = std::clamp(row, 0.0, bottom());
    // Coming within half a row of the bottom starts following again; scrolling further up stops
    // it.
    m_follow = m_top >= bottom() - 0.5;
}

void ConsoleModel::scroll_to_show(TextPos pos) {
    const auto row = static_cast<double>(lines().row_of(pos));
    // Scrolls no further than needed: with top 50 and a page of 24, row 80 gives top 57, which
    // makes it the last row shown.
    if (row < m_top)
        scroll_to(row);
    else if (row >= m_top + m_page)
        scroll_to(row - m_page + 1);
}

void ConsoleModel::hold(bool held) {
    m_held = held;
    if (!held)
        m_follow = m_top >= bottom() - 0.5;
    settle();
}

void ConsoleModel::set_selection(TextPos anchor, TextPos caret) {
    m_anchor = lines().clamp(anchor);
    m_caret = lines().clamp(caret);
}

TextRange ConsoleModel::word_at(TextPos pos) const {
    pos = lines().clamp(pos);
    const std::string_view text = lines().line_text(pos.line);
    TextPos from = pos, to = pos;
    // On a space just after a word this still walks back, so byte 2 of "ab cd" selects "ab";
    // between two spaces the range is empty.
    while (from.byte > 0 && !is_space(text, lines().prev_char(from).byte))
        from = lines().prev_char(from);
    while (to.byte < text.size() && !is_space(text, to.byte))
        to = lines().next_char(to);
    return {from, to};
}

TextRange ConsoleModel::line_at(TextPos pos) const {
    pos = lines().clamp(pos);
    // Stepping one character on from the end of the text takes the line break into the range.
    return {{pos.line, 0}, lines().next_char({pos.line, lines().line_text(pos.line).size()})};
}

TextPos ConsoleModel::rows_away(TextPos pos, std::int64_t rows) const {
    pos = lines().clamp(pos);
    const std::uint64_t row = lines().row_of(pos);
    if (rows < 0 && row < static_cast<std::uint64_t>(-rows))
        return lines().begin();
    // A negative count wraps in the unsigned sum and comes out right, as the check above rules out
    // going below zero: row 5 and -2 give 3.
    const std::uint64_t target = row + static_cast<std::uint64_t>(rows);
    if (rows > 0 && target >= lines().row_count())
        return lines().end();
    const auto here = lines().rows(row, 1);
    const auto there = lines().rows(target, 1);
    if (here.empty() || there.empty())
        return pos;
    // The place in the row is counted in characters, not cells; a shorter target row stops the
    // caret at its end.
    const glong chars = g_utf8_strlen(lines().line_text(pos.line).data() + here[0].begin,
                                      static_cast<gssize>(pos.byte - here[0].begin));
    TextPos moved{there[0].line, there[0].begin};
    for (glong i = 0; i < chars && moved.byte < there[0].end; ++i)
        moved = lines().next_char(moved);
    return moved;
}

} // namespace vantle
