// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the scrollback's lines wrap into rows of so many cells, and where each row is.
//
// A character takes the cells of cells.hpp, counted from its row's start; a row ends where the
// next character would not fit (a character wider than the view takes a row alone), and an LF in
// a hex dump is a row break. A line of characters of one byte and one cell each, most of what a
// device prints, wraps by counting alone. For every other line of more than one row, the index
// keeps where each row starts, as a byte and a character: made as far as it is asked for, once,
// and extended as the line being written grows. The rows before each line are kept as a running
// total, so the line of a row is found by a binary search and the row of a byte or a character
// within a line too: a frame anywhere in a line of millions of characters costs the rows it
// draws. The same row starts give the characters before a byte of a line and back, for the
// offsets that screen readers count in.
//
// Lines are counted here from the first kept one, as the owner keeps them in step: one per line,
// told whenever a line's text changes (only the line being written grows).

#include "text/ring_buffer.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vantle {

// What the wrapping needs of a line: its shown text, without its line break.
struct LineShape {
    std::string_view text;
    std::size_t chars = 0;  // characters in `text`
    bool ascii = true;      // one byte a character
    bool uniform = true;    // every character one cell
    bool dump = false;      // its LFs are row breaks
    bool whole_rows = true; // a dump's rows, but its last, all whole: none short for a piece sent
};

// Where the index asks for the shapes of the lines it wraps.
class LineShapes {
public:
    virtual LineShape shape(std::size_t i) const = 0;

protected:
    ~LineShapes() = default;
};

class RowIndex {
public:
    explicit RowIndex(const LineShapes& shapes) : m_shapes(shapes) {}
    RowIndex(const RowIndex&) = delete;
    RowIndex& operator=(const RowIndex&) = delete;

    // A row of the screen: bytes [begin, end) of line `line`'s text, which start at column 0 (a
    // row break that ends it is not among them). `head`: the line's first row, or the first after
    // a row break, which carries the line's time.
    struct Row {
        std::size_t line = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
        bool head = true;
    };

    int columns() const { return m_columns; }
    // Wraps every line afresh at `columns` cells.
    void set_columns(int columns);
    std::size_t line_count() const { return m_lines.size(); }
    std::uint64_t row_count() const { return m_rows; }
    std::uint64_t rows_of(std::size_t i) const { return m_lines[i].rows; }

    // A new line at the end, empty; the first line gone, or all of them.
    void push_back();
    void pop_front();
    void pop_back();
    void clear();
    // The text of line `i` changed from byte `from` on (the bytes before it are as they were);
    // from SIZE_MAX: only its end grew.
    void changed(std::size_t i, std::size_t from = grown);
    // Line `i`, which only grew, has `bytes` bytes of text, all of one byte and one cell a
    // character: its rows by counting, if it wraps so. False when it does not, and nothing was
    // done.
    bool grew_by_counting(std::size_t i, std::size_t bytes) {
        if (m_lines[i].kind != Kind::byte_cells)
            return false;
        set_rows(i, rows_for(bytes, m_columns));
        return true;
    }
    // The first `bytes` bytes, `chars` characters, of the first line are gone: whole rows.
    void cut_front(std::size_t bytes, std::size_t chars);
    // Where the first whole row at or after character `chars` of the first line starts, as a byte
    // and a character; the text's end when there is none.
    std::pair<std::size_t, std::size_t> row_boundary_after(std::size_t chars) const;

    // `count` rows from row `first` on (fewer at the end); rows count from the first kept.
    std::vector<Row> rows(std::uint64_t first, std::size_t count) const;
    // The row of byte `byte` of line `i`, and the rows before that line.
    std::uint64_t row_of(std::size_t i, std::size_t byte) const;
    std::uint64_t rows_before(std::size_t i) const;
    // Characters of line `i`'s text before byte `byte`, and the byte of character `chars`.
    std::size_t chars_before(std::size_t i, std::size_t byte) const;
    std::size_t byte_of_char(std::size_t i, std::size_t chars) const;

    static constexpr std::size_t grown = static_cast<std::size_t>(-1);

private:
    // The rows of `cells` cells, one at least.
    static std::uint64_t rows_for(std::size_t cells, int columns) {
        return cells == 0 ? 1 : (cells + static_cast<std::size_t>(columns) - 1) / columns;
    }
    enum class Kind : std::uint8_t {
        byte_cells, // one byte and one cell a character: rows by counting
        char_cells, // one cell a character: rows by counting, starts by walking
        dump_rows,  // a hex dump in a view as wide as its rows: a row each
        cells,      // any: rows and starts by wrapping
    };
    // The row starts of a line that keeps them: rows[k] starts at bytes[k], character chars[k]
    // (kept only where characters are not bytes).
    struct Starts {
        std::vector<std::uint32_t> bytes{0};
        std::vector<std::uint32_t> chars;
    };
    struct Line {
        std::uint64_t row_start = 0; // rows before it, those dropped from the front included
        std::uint32_t rows = 1;
        Kind kind = Kind::byte_cells;
        bool ascii = true;
        // How far the row starts are known, and the column reached there.
        std::uint32_t through = 0;
        std::uint32_t through_chars = 0;
        std::int32_t column = 0;
        std::unique_ptr<Starts> starts; // none: the only row starts at 0
    };

    Kind kind_of(const LineShape& shape) const;
    // Where the row starts of a line are found again from nothing.
    void forget_all(Line& line, const LineShape& shape) const;
    // The character of row start `k`.
    static std::uint32_t start_chars(const Line& line, std::size_t k) {
        return line.ascii ? line.starts->bytes[k] : line.starts->chars[k];
    }
    LineShape shape(std::size_t i) const { return m_shapes.shape(i); }
    // Wraps line `i` afresh from its last known row start.
    void wrap(std::size_t i, const LineShape& shape);
    // The row starts of line `i` known at least through byte `byte` or character `chars`.
    const Line& known_through(std::size_t i, std::size_t byte, std::size_t chars) const;
    void extend(Line& line, const LineShape& shape, std::size_t byte, std::size_t chars) const;
    void add_start(Line& line, std::size_t byte, std::size_t chars) const;
    // Back to the last row start before byte `byte` (or the first).
    void forget_after(Line& line, std::size_t byte) const;
    // Row `r` of line `i`: where it starts in bytes.
    std::size_t row_begin(std::size_t i, const LineShape& shape, std::uint64_t r) const;
    void set_rows(std::size_t i, std::uint64_t rows);
    // Makes the running totals hold again for the lines from `m_valid` on.
    void settle_totals() const;

    const LineShapes& m_shapes;
    mutable RingBuffer<Line> m_lines = RingBuffer<Line>(1);
    int m_columns = 80;
    std::uint64_t m_rows = 1;
    // The lines before this one have their running total right.
    mutable std::size_t m_valid = 1;
};

} // namespace vantle
