// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console's scrollback: the device's lines in a ring, as they are shown and as they arrived,
// and how the shown lines wrap into rows of a given number of columns.
//
// A flood must cost no more than copying its bytes, whatever the lines look like, so nothing here
// lays out or measures text: every character takes a fixed number of cells (a tab runs to the next
// stop of 8, a wide character takes two, a combining mark none, everything else one), and a line
// of one-cell characters only (most of what a device prints) wraps by counting alone. The view
// asks for the few rows it draws.
//
// A shown line is its text, the runs of its looks (none for a line in the default look, most of
// them) and its line break: LF, CR or CR LF, kept with it so that the text comes back as it came;
// the last line may be unfinished. The terminal writes the last line as a TextLineSink: it appends
// and replaces its tail as the device edits it, and ends it.
//
// Beside each line is what arrived for it: the device's bytes exactly (a lone 0xE9 and a UTF-8
// "é" show alike, and the bytes tell them apart), the time of its first byte, the looks in force
// when it started, and where its device's line break began. From these the line can be shown
// again another way without the lines before it. A line whose bytes are the very bytes shown,
// most plain lines, keeps them once. Besides the limits on shown lines and characters, the bytes
// kept apart from the text are held to twice the character limit: the line being written keeps
// at most a quarter of that, its newest bytes (its dump, which is kept while it is written, is
// then some four times the character limit), and older lines go whole.
//
// A line may show as a hex dump of what arrived for it instead (hex_dump.hpp): its text is then
// rows joined by LFs, each LF a row break that the wrapping keeps, and it counts against the
// character limit not as the dump's characters (some four times its bytes) but as the bytes that
// arrived for it, or as the text it showed before, if that was less: a full scrollback shown as a
// dump and back keeps every line. The dump of a line that has ended is not kept, as it would
// hold four times the memory of its bytes: it is made again from them when asked for, and the
// last two made are kept.
//
// Positions name a line by its number since the start (lines dropped from the front keep their
// numbers counted) and a byte in its shown text.

#include "text/attributes.hpp"
#include "text/text_line_sink.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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

class ConsoleLines : public TextLineSink {
public:
    struct Limits {
        int max_lines = 10000;           // oldest lines are dropped past this
        int max_chars = 2 * 1024 * 1024; // and past this many characters
    };

    // A display row: bytes [begin, end) of a line's text, which start at column 0 (a row break
    // that ends it is not among them). `head`: the line's first row, or the first after a row
    // break, which carries the line's time.
    struct Row {
        std::uint64_t line = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        bool head = true;
    };

    void set_limits(const Limits& limits);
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
    // (milliseconds since the epoch) and the looks in force.
    void set_arrival(std::int64_t time_ms, const Attributes& attrs);
    // The device's bytes for the line being written; `as_shown` when they show as themselves,
    // at its end, in the text that follows.
    void arrive(std::string_view bytes, bool as_shown);
    // From now on the line being written shows as the dump of the bytes that arrive for it, and
    // the LF that joins a CR LF is dumped with the line the CR ended.
    void set_dump(bool on) { m_dump = on; }
    // Where in those bytes the line went quiet with a sequence or a character unfinished (shown
    // then as it stood), or the terminal started afresh (a port opened).
    enum class Mark : std::uint8_t { quiet, reset };
    struct MarkAt {
        std::uint32_t at = 0;
        Mark mark = Mark::quiet;
        bool operator==(const MarkAt&) const = default;
    };
    void mark(Mark mark);
    // Shows line `number` anew, text and line break, from what arrived for it; `dump`: the text
    // is the hex dump of those bytes.
    void reshow(std::uint64_t number, std::string_view text, std::span<const AttrRun> runs,
                std::string_view breaks, bool dump = false);

    std::string text() const;
    std::string text(TextPos from, TextPos to) const;
    std::size_t char_count() const { return m_chars; }
    // The characters counted against the limit: a dump's as the bytes it shows.
    std::size_t counted_chars() const { return m_chars - m_dump_excess; }
    std::size_t byte_count() const { return m_bytes; }

    TextPos begin() const { return {m_first, 0}; }
    TextPos end() const;
    std::uint64_t first_line() const { return m_first; }
    std::size_t line_count() const { return m_lines.size(); }
    // A line's text without its line break; `number` must be kept. The text of a dump stays
    // valid until the text of two other dump lines has been asked for, or the lines change.
    std::string_view line_text(std::uint64_t number) const;
    // The runs of its looks over that text; none when it is all in the default look.
    std::span<const AttrRun> line_runs(std::uint64_t number) const { return line(number).runs; }
    std::string_view line_breaks(std::uint64_t number) const;

    // What arrived for a kept line: the device's bytes, line break and all (the newest of them,
    // when `raw_cut`); where its device's line break began in them (their end for the line being
    // written); that break; the time of its first byte, as set_arrival() last gave it; the looks
    // in force when it started; its marks, in order.
    std::string_view raw(std::uint64_t number) const;
    // Whether those bytes are the very bytes shown (for the line being written: so far).
    bool raw_shown(std::uint64_t number) const { return line(number).raw_is_bytes; }
    std::size_t raw_body_end(std::uint64_t number) const;
    std::string_view device_breaks(std::uint64_t number) const;
    std::int64_t arrival_time(std::uint64_t number) const { return line(number).time_ms; }
    // Whether anything has arrived for it, and so it has a time.
    bool has_arrival_time(std::uint64_t number) const { return line(number).timed; }
    const Attributes& start_attrs(std::uint64_t number) const { return line(number).start; }
    std::span<const MarkAt> marks(std::uint64_t number) const;
    // The characters of a sequence that the line's first byte found unfinished, begun on a line
    // before it: the terminal reads them first when it shows the line again.
    std::string_view carried(std::uint64_t number) const;
    // That sequence, for the line being written, before anything has arrived for it.
    void carry_in(std::string_view sequence);
    bool raw_cut(std::uint64_t number) const { return line(number).raw_cut; }
    // Whether its text is the dump of those bytes, its LFs row breaks.
    bool dump(std::uint64_t number) const { return line(number).dump; }
    // The bytes kept apart from the text.
    std::size_t raw_byte_count() const { return m_raw_bytes; }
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
    int columns() const { return m_columns; }
    std::uint64_t row_count() const { return m_rows; }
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
    std::uint64_t chars_gone() const { return m_chars_gone; }
    std::uint64_t take_changed_from();


private:
    // A full scrollback is ten thousand of these, so each costs little beside its text: counts
    // within a line take 32 bits (a line holds at most a few times the character limit), and the
    // fields are in an order that leaves no room between them.
    struct Line {
        std::string bytes;         // text and line break, as shown
        std::vector<AttrRun> runs; // over the text; none: the default look throughout
        std::uint64_t rows = 1;
        std::uint32_t chars = 0; // characters in `bytes`, line break included
        std::uint8_t breaks = 0; // bytes of line break at the end: 0, 1 or 2
        bool ascii = true;       // one byte per character
        bool uniform = true;     // every character of the text takes one cell
        // Its text is the dump of `raw`, which counts as `counted` characters. `made`: the dump
        // is not kept in `bytes` but made when asked for; `stamp` tells it from a line made
        // earlier in the same room.
        bool dump = false;
        // Row starts of a line that is not uniform, for `starts_columns` columns.
        mutable std::vector<std::uint32_t> starts;
        mutable std::uint32_t starts_through = 0; // bytes of text the starts cover
        mutable int starts_columns = 0;
        mutable int starts_column = 0; // the column reached there
        std::uint32_t counted = 0;
        std::uint64_t stamp = 0;

        // What arrived. While `raw_is_bytes`, the bytes shown are those that arrived, `raw` is
        // empty and the offsets below count in `bytes`.
        std::string raw;
        // Few lines have any: none is no room at all.
        std::unique_ptr<std::vector<MarkAt>> marks;
        std::unique_ptr<std::string> carried; // few lines have one
        std::int64_t time_ms = 0;
        std::uint32_t body_end = 0; // of an ended line
        Attributes start;
        bool raw_is_bytes = true;
        bool raw_cut = false;
        bool timed = false;
        std::uint8_t device_breaks = 0; // as `breaks`, the device's: "\n", "\r" or "\r\n"
        bool made = false;

        // The shown text's bytes, line break included.
        std::size_t size() const { return made ? chars : bytes.size(); }
        std::size_t text_size() const { return size() - breaks; }
        std::size_t text_chars() const { return chars - breaks; }
        std::string_view raw_bytes() const { return raw_is_bytes ? bytes : raw; }
        // Empty again, its room kept.
        void reset();
    };

    const Line& line(std::uint64_t number) const { return m_lines[number - m_first]; }
    // A line's shown text, line break included: its bytes, or its dump made from what arrived.
    std::string_view shown(const Line& l) const;
    // An ended dump line gives up its text, and takes it back before it changes.
    void make_on_demand(Line& l);
    void keep_made(Line& l);
    std::uint64_t rows_of(const Line& l) const;
    void update_starts(const Line& l) const;
    std::size_t row_begin(const Line& l, std::uint64_t row) const;
    Line& last() { return m_lines.back(); }
    void add_to_last(std::string_view piece);
    void drop_from_last(std::size_t bytes);
    void set_runs_of_last(std::size_t from, std::span<const AttrRun> runs, const Attributes* attrs,
                          std::size_t length);
    void start_arrival(Line& l);
    void keep_raw_apart(Line& l);
    void take_arrivals(Line& to, const Line& from);
    void settle_raw(Line& l);
    void cut_raw_front(Line& l, std::size_t bytes);
    // Writes the dump of a dump line's bytes again from the row of its byte `from` on, the rows
    // before it kept; the line counts as `counted` characters, and `chars_after` follow it.
    void redump(Line& l, std::size_t from, std::size_t counted, std::size_t chars_after);
    void count_line(const Line& l, int sign);
    // A new line being written, in the room of one dropped if there is one.
    void start_new_line();
    // Text changes from `chars` characters before the end on.
    void changed_before_end(std::size_t chars);
    // Cuts whole rows, at least `at_least` characters, from the front of the first line; false
    // (and nothing cut) when that would leave an ended line with no text.
    bool cut_front_rows(std::size_t at_least);
    void drop_front_line();

    std::deque<Line> m_lines = std::deque<Line>(1);
    // Lines dropped from the front, emptied, for new ones to take their room: a flood of short
    // lines then allocates nothing for them.
    std::vector<Line> m_spare;
    std::uint64_t m_first = 0;
    std::size_t m_chars = 0;
    std::size_t m_bytes = 0;
    std::uint64_t m_rows = 1;
    std::uint64_t m_dropped_rows = 0;
    std::size_t m_cut_bytes = 0;
    std::size_t m_raw_bytes = 0;
    // Characters of the dump lines beyond what they count as.
    std::size_t m_dump_excess = 0;
    bool m_dump = false;
    std::uint64_t m_chars_gone = 0;
    std::uint64_t m_changed_from = unchanged;
    static constexpr std::uint64_t unchanged = static_cast<std::uint64_t>(-1);
    int m_columns = 80;
    Limits m_limits;
    // The dumps made last, for the lines that keep none.
    struct MadeDump {
        const Line* line = nullptr;
        std::uint64_t stamp = 0;
        std::string text;
    };
    mutable std::array<MadeDump, 2> m_made;
    mutable std::size_t m_made_next = 0;
    std::uint64_t m_next_stamp = 1;
    std::int64_t m_arrival_time = 0;
    Attributes m_arrival_attrs;
};

} // namespace vantle
