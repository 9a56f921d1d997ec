#pragma once

// The console's scrollback: the device's text as lines in a ring, and how those lines wrap into
// rows of a given number of columns.
//
// A flood must cost no more than copying its bytes, whatever the lines look like, so nothing here
// lays out or measures text: every character takes a fixed number of cells (a tab runs to the next
// stop of 8, a wide character takes two, a combining mark none, everything else one), and a line
// of one-cell characters only (most of what a device prints) wraps by counting alone. The view
// asks for the few rows it draws.
//
// A line ends at LF, CR or CR LF (kept with it, so the text comes back byte for byte); the last
// line may be unfinished. Positions name a line by its number since the start (lines dropped from
// the front keep their numbers counted) and a byte in it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

struct TextPos {
    std::uint64_t line = 0;
    std::size_t byte = 0;
    auto operator<=>(const TextPos&) const = default;
};

class ConsoleLines {
public:
    struct Limits {
        int max_lines = 10000;           // oldest lines are dropped past this
        int max_chars = 2 * 1024 * 1024; // and past this many characters
    };

    // A display row: bytes [begin, end) of a line's text, which start at column 0.
    struct Row {
        std::uint64_t line = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    void set_limits(const Limits& limits);
    // Appends valid UTF-8 and drops what goes past the limits.
    void append(std::string_view utf8);
    void clear();

    std::string text() const;
    std::string text(TextPos from, TextPos to) const;
    std::size_t char_count() const { return m_chars; }
    std::size_t byte_count() const { return m_bytes; }

    TextPos begin() const { return {m_first, 0}; }
    TextPos end() const;
    std::uint64_t first_line() const { return m_first; }
    std::size_t line_count() const { return m_lines.size(); }
    // A line's text without its line break; `number` must be kept.
    std::string_view line_text(std::uint64_t number) const;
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
    // Bytes cut from the front of the first line (one line longer than the scrollback) since the
    // last call.
    std::size_t take_cut_bytes();

    // Cells a character takes at column `column`.
    static int cell_width(std::uint32_t c, int column);

private:
    struct Line {
        std::string bytes;       // text and line break
        std::size_t chars = 0;   // characters in `bytes`, line break included
        std::uint8_t breaks = 0; // bytes of line break at the end: 0, 1 or 2
        bool ascii = true;       // one byte per character
        bool uniform = true;     // every character of the text takes one cell
        std::uint64_t rows = 1;
        // Row starts of a line that is not uniform, for `starts_columns` columns.
        mutable std::vector<std::size_t> starts;
        mutable int starts_columns = 0;
        mutable std::size_t starts_through = 0; // bytes of text the starts cover
        mutable int starts_column = 0;          // the column reached there
        std::size_t text_size() const { return bytes.size() - breaks; }
        std::size_t text_chars() const { return chars - breaks; }
    };

    const Line& line(std::uint64_t number) const { return m_lines[number - m_first]; }
    std::uint64_t rows_of(const Line& l) const;
    void update_starts(const Line& l) const;
    std::size_t row_begin(const Line& l, std::uint64_t row) const;
    void add_to_last(std::string_view piece);
    void trim();
    void drop_front_line();

    std::deque<Line> m_lines{Line{}};
    std::uint64_t m_first = 0;
    std::size_t m_chars = 0;
    std::size_t m_bytes = 0;
    std::uint64_t m_rows = 1;
    std::uint64_t m_dropped_rows = 0;
    std::size_t m_cut_bytes = 0;
    int m_columns = 80;
    Limits m_limits;
};

} // namespace vantle
