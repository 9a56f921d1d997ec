// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console's scrollback: the device's lines as they are shown and as they arrived, and how the
// shown lines wrap into rows of a given number of columns. The terminal writes the last line
// through it, as a TextLineSink: it appends and replaces its tail as the device edits it, and
// ends it.
//
// It is made of rooms of their own, kept in step line for line:
// - the ring (line_ring.hpp): the shown lines, their numbering and the limits they are held to
//   (scrollback_limits.hpp), and the running count of characters that screen readers' offsets
//   are found by;
// - the row index (row_index.hpp): the wrapping into rows, and where each row starts;
// - the arrivals (arrivals.hpp): the bytes as they came, their times, quiet points and the
//   sequence each line began inside, and the hex dumps made of them.
// This class ties them together: what the terminal tells goes to each, and what the view asks is
// answered from each.
//
// A flood must cost no more than copying its bytes, whatever the lines look like, so nothing here
// lays out or measures text: every character takes a fixed number of cells (cells.hpp), and a
// line of one-cell characters of a byte each (most of what a device prints) wraps by counting
// alone. The view asks for the few rows it draws.
//
// A line may show as a hex dump of what arrived for it instead (hex_dump.hpp): its text is then
// rows joined by LFs, each LF a row break that the wrapping keeps, and it counts against the
// character limit not as the dump's characters (some four times its bytes) but as the bytes that
// arrived for it, or as the text it showed before, if that was less: a full scrollback shown as a
// dump and back keeps every line.
//
// Positions name a line by its number since the start (lines dropped from the front keep their
// numbers counted) and a byte in its shown text.

#include "text/arrivals.hpp"
#include "text/attributes.hpp"
#include "text/line_ring.hpp"
#include "text/row_index.hpp"
#include "text/scrollback_limits.hpp"
#include "text/text_line_sink.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

struct TextPos {
    std::uint64_t line = 0;
    std::size_t byte = 0;
    auto operator<=>(const TextPos&) const = default;
};

struct TextRange {
    TextPos from;
    TextPos to;
};

class ConsoleLines : public TextLineSink, private LineShapes {
public:
    using Limits = ScrollbackLimits;

    // A display row: bytes [begin, end) of a line's text, which start at column 0 (a row break
    // that ends it is not among them). `head`: the line's first row, or the first after a row
    // break, which carries the line's time.
    struct Row {
        std::uint64_t line = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        bool head = true;
    };

    ConsoleLines() = default;
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    void set_limits(const Limits& limits);
    const Limits& limits() const { return m_ring.limits(); }
    // Appends valid UTF-8 with line ends of its own, in the default look and as if those were the
    // bytes that arrived, and drops what goes past the limits: the oldest lines, whole, except
    // that a line alone longer than the character limit loses only its oldest rows.
    void append(std::string_view utf8);
    void clear();
    // Drops what goes past the limits; the TextLineSink calls leave that to their caller.
    void trim();

    // The line being written, as the terminal tells it. Its text never holds CR or LF.
    void append(std::string_view utf8, const Attributes& attrs) override;
    void replace_tail(std::size_t drop, std::string_view utf8,
                      std::span<const AttrRun> runs) override;
    void end_line(std::string_view breaks) override { end_line(breaks, breaks); }
    void join_break() override;
    // The line ends, shown with `shown_breaks`, where the device's line break was `breaks` (none
    // when its stream ended and another began); `cr_in_text`: the CR that starts `shown_breaks`
    // is the last character of the text so far.
    void end_line(std::string_view shown_breaks, std::string_view breaks, bool cr_in_text = false);
    // As join_break, but the line before the last shows its CR as a character: what came between
    // it and the LF, the text of the last line, follows it, and the LF ends it.
    void join_break_as_text();

    // What arrives next for the line being written: the time of a line that starts with it
    // (milliseconds since the epoch), the looks in force and the cursor's column.
    void set_arrival(std::int64_t time_ms, const Attributes& attrs, std::uint64_t column);
    // The device's bytes for the line being written; `as_shown` when they show as themselves,
    // at its end, in the text that follows.
    void arrive(std::string_view bytes, bool as_shown);
    // From now on the line being written shows as the dump of the bytes that arrive for it, and
    // the LF that joins a CR LF is dumped with the line the CR ended.
    void set_dump(bool on) { m_dump = on; }
    // The line being written went quiet with a sequence or a character unfinished, which shows as
    // it stood.
    void went_quiet();
    // A piece the console sent (sent_text.hpp) shows at the end of the line being written:
    // `bytes`, which show as `text`, in their own look, or in rows of their own in a dump.
    void add_sent(std::string_view bytes, std::string_view text);
    // The line being written ends where a line end that is not the device's was sent. The next
    // starts inside `sequence`, the terminal's unfinished one, and with the last `held` bytes
    // that arrived, a character's first bytes that are still to be decoded.
    void end_sent_line(std::size_t held, std::string_view sequence);
    // Shows line `number` anew, text and line break, from what arrived for it; `dump`: the text
    // is the hex dump of those bytes.
    void reshow(std::uint64_t number, std::string_view text, std::span<const AttrRun> runs,
                std::string_view breaks, bool dump = false);

    std::string text() const;
    std::string text(TextPos from, TextPos to) const;
    std::size_t char_count() const { return m_ring.chars(); }
    // The characters counted against the limit: a dump's as the bytes it shows.
    std::size_t counted_chars() const { return m_ring.counted_chars(); }
    std::size_t byte_count() const { return m_ring.bytes(); }

    TextPos begin() const { return {first_line(), 0}; }
    TextPos end() const;
    std::uint64_t first_line() const { return m_ring.first(); }
    std::size_t line_count() const { return m_ring.size(); }
    // A line's text without its line break; `number` must be kept. The text of a dump stays
    // valid until the text of two other dump lines has been asked for, or the lines change.
    std::string_view line_text(std::uint64_t number) const;
    // The runs of its looks over that text; none when it is all in the default look.
    std::span<const AttrRun> line_runs(std::uint64_t number) const {
        return m_ring[index(number)].runs;
    }
    std::string_view line_breaks(std::uint64_t number) const;

    // What arrived for a kept line: the device's bytes, line break and all (the newest of them,
    // when `raw_cut`); where its device's line break began in them (their end for the line being
    // written); that break (none for a line that a new stream ended); the time of its first
    // byte, as set_arrival() last gave it; the looks in force and the column when it started
    // (arrivals.hpp); where it went quiet, in order; the sequence it began inside.
    std::string_view raw(std::uint64_t number) const;
    // Whether those bytes are the very bytes shown (for the line being written: so far).
    bool raw_shown(std::uint64_t number) const { return m_arrivals.same_as_shown(index(number)); }
    std::size_t raw_body_end(std::uint64_t number) const;
    std::string_view device_breaks(std::uint64_t number) const {
        return m_arrivals.device_breaks(index(number));
    }
    std::int64_t arrival_time(std::uint64_t number) const { return m_arrivals.time(index(number)); }
    // Whether anything has arrived for it, and so it has a time.
    bool has_arrival_time(std::uint64_t number) const { return m_arrivals.started(index(number)); }
    const Attributes& start_attrs(std::uint64_t number) const {
        return m_arrivals.start_attrs(index(number));
    }
    std::uint32_t start_column(std::uint64_t number) const {
        return m_arrivals.start_column(index(number));
    }
    std::span<const Arrivals::Quiet> quiet_points(std::uint64_t number) const {
        return m_arrivals.quiet_points(index(number));
    }
    // The characters of a sequence that the line's first byte found unfinished, begun on a line
    // before it: the terminal reads them first when it shows the line again.
    std::string_view carried(std::uint64_t number) const {
        return m_arrivals.carried(index(number));
    }
    // That sequence, for the line being written, before anything has arrived for it.
    void carry_in(std::string_view sequence);
    // The pieces sent that show among its bytes.
    std::span<const Arrivals::Sent> sent(std::uint64_t number) const {
        return m_arrivals.sent(index(number));
    }
    // A new stream starts within the line being written, whose bytes so far showed nothing
    // (arrivals.hpp); where it starts in the line's bytes.
    void start_afresh();
    std::size_t afresh(std::uint64_t number) const { return m_arrivals.afresh(index(number)); }
    bool raw_cut(std::uint64_t number) const { return m_arrivals.cut(index(number)); }
    // Whether its text is the dump of those bytes, its LFs row breaks.
    bool dump(std::uint64_t number) const { return m_ring[index(number)].dump; }
    // The bytes kept apart from the text.
    std::size_t raw_byte_count() const { return m_arrivals.bytes_apart(); }
    // A kept position on a character boundary; the end of a line with its break is the start of
    // the next.
    TextPos clamp(TextPos pos) const;
    // One character forward or back, across line breaks.
    TextPos next_char(TextPos pos) const;
    TextPos prev_char(TextPos pos) const;

    // Character offsets from the start of what is kept, as accessibility tools count them.
    std::size_t offset_of(TextPos pos) const;
    TextPos pos_at_offset(std::size_t offset) const;

    // Wrapping.
    void set_columns(int columns);
    int columns() const { return m_rows.columns(); }
    std::uint64_t row_count() const {
        settle_rows();
        return m_rows.row_count();
    }
    // `count` rows from row `first` on (fewer at the end).
    std::vector<Row> rows(std::uint64_t first, std::size_t count) const;
    // The row that holds `pos`.
    std::uint64_t row_of(TextPos pos) const;
    // Rows dropped from the front since the last call.
    std::uint64_t take_dropped_rows();
    // Bytes cut from the front of the first line (a line alone longer than the scrollback) since
    // the last call.
    std::size_t take_cut_bytes();
    // Characters gone from the front, ever; and where the text first changed since the last call
    // (counted with those gone: a character's offset plus chars_gone()), or -1 if nowhere.
    std::uint64_t chars_gone() const { return m_ring.chars_gone(); }
    std::uint64_t take_changed_from() { return m_ring.take_changed_from(); }

private:
    std::size_t index(std::uint64_t number) const { return m_ring.index_of(number); }
    std::size_t last() const { return m_ring.size() - 1; }
    // A line's shown text, line break included: its bytes, or its dump made from what arrived.
    std::string_view shown(std::size_t i) const {
        const LineRing::Line& l = m_ring[i];
        return l.dump ? m_arrivals.dump(i, l.ended()) : m_ring.text(l);
    }
    LineShape shape(std::size_t i) const override;
    // The line being written changed from byte `from` on (RowIndex::grown: it only grew). The
    // row index is told before anything else changes or is asked, once for every piece the
    // terminal wrote since: a line written a few characters at a time is wrapped once.
    void rows_changed_from(std::size_t from);
    void settle_rows() const;
    void start_new_line();
    // The dump of the line being written, made again from the row of its byte `from` on.
    void redump_written(std::size_t from);
    // The looks of line `i`'s dump: those of the pieces sent among its bytes.
    void set_dump_runs(std::size_t i);
    // Cuts whole rows, at least `at_least` characters, from the front of the first line; false
    // (and nothing cut) when that would leave an ended line with no text.
    bool cut_front_rows(std::size_t at_least);
    void drop_front_line();

    LineRing m_ring;
    mutable RowIndex m_rows{*this};
    // Whether the line being written changed since the row index was last told, and from where.
    mutable bool m_rows_stale = false;
    mutable std::size_t m_rows_from = 0;
    Arrivals m_arrivals;
    std::vector<AttrRun> m_dump_runs; // room used again
    bool m_dump = false;
    std::uint64_t m_dropped_rows = 0;
    std::size_t m_cut_bytes = 0;
};

} // namespace vantle
