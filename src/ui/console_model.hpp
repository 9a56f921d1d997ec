// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console view's state, apart from any widget: the scrollback and the terminal that fills it,
// the selection, the marks of a find, and which rows the screen shows. The view feeds it, draws
// it and hands it the user's scrolling; it needs no display.
//
// Every position here stays on its text while old text goes from the front: the selection and
// the marks shrink with it, and the screen, unless it follows the end, keeps the row it shows at
// the top, also when a new width wraps the lines afresh.

#include "text/console_lines.hpp"
#include "text/console_text.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

class ConsoleModel {
public:
    using Limits = ConsoleLines::Limits;

    const ConsoleLines& lines() const { return m_text.lines(); }

    // The device's bytes, which arrived at `time_ms` (milliseconds since the epoch): decoded
    // (UTF-8 where valid, Latin-1 otherwise, zero bytes dropped) and read by the terminal. What
    // is left unfinished at their end waits for more.
    void feed(std::span<const std::uint8_t> bytes, std::int64_t time_ms);
    // Text, as if the device had sent its bytes.
    void append(std::string_view utf8);
    // Bytes the console sent, at `time_ms`, shown where they fall among the device's
    // (ConsoleText::show_sent).
    void show_sent(std::span<const std::uint8_t> bytes, std::int64_t time_ms);
    // Whether something unfinished waits (a character's first bytes, a sequence).
    bool holding() const { return m_text.holding(); }
    // Shows what waits as it stands.
    void flush();
    // What the last feed or flush brought, but for the sequences the terminal read.
    const std::string& text_read() const { return m_text.text_read(); }
    // Text from a new stream follows: the terminal starts afresh, and an unfinished last line
    // ends.
    void restart();
    const DeviceModes& device_modes() const { return m_text.device_modes(); }

    // How the lines show; switching shows every kept line the other way. The selection and the
    // marks of a find go, the screen stays on the line at its top.
    void set_mode(ShowMode mode);
    ShowMode mode() const { return m_text.mode(); }
    void set_carriage_return_moves(bool on) { m_text.set_carriage_return_moves(on); }
    bool carriage_return_moves() const { return m_text.carriage_return_moves(); }

    void set_limits(const Limits& limits);
    void clear();
    // Where the text first changed since the last call, as ConsoleLines counts it.
    std::uint64_t take_changed_from() { return m_text.take_changed_from(); }

    // The screen: `columns` cells across, `page` rows down.
    void set_size(int columns, double page);
    double page() const { return m_page; }
    // The row at the top of the screen, in rows from the start of what is kept; fractions come
    // from smooth scrolling.
    double top() const { return m_top; }
    std::uint64_t first_row() const { return static_cast<std::uint64_t>(m_top); }
    TextPos first_shown() const;
    // The user scrolls; new text is followed again once the screen is back at the bottom.
    void scroll_to(double row);
    void scroll_by(double rows) { scroll_to(m_top + rows); }
    void scroll_to_show(TextPos pos);
    // While held (finding), new text does not move the screen, even at the bottom.
    void hold(bool held);
    bool follows() const { return m_follow && !m_held; }

    // The selection runs from the anchor to the caret, either way round.
    TextPos anchor() const { return m_anchor; }
    TextPos caret() const { return m_caret; }
    bool has_selection() const { return m_anchor != m_caret; }
    void set_selection(TextPos anchor, TextPos caret);
    std::string selected_text() const { return lines().text(m_anchor, m_caret); }
    // The run of non-space characters around `pos`, and its line with its line break.
    TextRange word_at(TextPos pos) const;
    TextRange line_at(TextPos pos) const;
    // The position `rows` rows further down (up when negative), as many characters into its row;
    // past either end, that end.
    TextPos rows_away(TextPos pos, std::int64_t rows) const;

    // A find's matches, in order.
    void set_matches(std::vector<TextRange> matches) { m_matches = std::move(matches); }
    const std::vector<TextRange>& matches() const { return m_matches; }

private:
    void after_trim();
    double bottom() const;
    void settle();

    ConsoleText m_text;
    TextPos m_anchor;
    TextPos m_caret;
    std::vector<TextRange> m_matches;
    double m_top = 0;
    double m_page = 1;
    // New text scrolls into view while the screen is at the bottom; the user scrolling up stops
    // that, and so does holding.
    bool m_follow = true;
    bool m_held = false;
};

} // namespace vantle
