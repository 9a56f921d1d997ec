// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The line being written, as a terminal edits it: the cursor is a column, counted as a terminal
// counts columns (cells.hpp: a tab to the next stop of 8, a wide character two, a combining mark
// none); what is written goes into the cells at the cursor, over what is there; a move past the
// end of the text and a write there leave blanks between (at most 1,024 columns of them);
// erasing leaves blank cells.
//
// The line is kept as the text the sink holds (UTF-8 and runs), a blank cell as a zero byte that
// the sink is given as a space, so that plain writing at the end, most of what a device does, is a
// copy. An edit changes the bytes of the cells it touches in place and notes the first byte it
// changed; emit() hands the sink everything from there on as one `replace_tail`, with the text
// written at the end since, so that the sink hears of a line's edits once a piece. Where the cells
// of a byte lie is found through a sparse index of cell starts (every 64 bytes or so), made as far
// as an edit needs it and cut back where an edit changes the columns after it: an edit at the end
// of a long line costs what it changes.
//
// A blank cell shows as a space only when something shows after it: blanks at the end of the line
// in the default background are not kept (erasing to the end leaves nothing past the text, and a
// line in the scrollback has no right edge to paint to). Erased cells take the background in
// force, as in xterm and VTE; a cell that loses half of itself (a wide character or a tab
// written over in part) leaves blanks in its own look for the rest of its columns.
//
// A line the device never ends must not grow here without bound: the text within reach is the
// newest `reach` bytes at least (between one and two times that, as the front is cut in steps at
// whole multiples of it from the line's start), which hold at least the last 65,536 characters.
// The older part of the line is settled: a move back stops at the oldest column that can still be
// edited.

#include "text/attributes.hpp"
#include "text/text_line_sink.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// One cell of the line and its look, for those who look at the line cell by cell: its character
// and the combining marks on it (UTF-8; empty for a blank cell) and the columns it takes.
struct Cell {
    std::string text;
    Attributes attrs;
    int width = 1;
    bool blank() const { return text.empty(); }
    bool operator==(const Cell&) const = default;
};

class TextLineEditor {
public:
    // Bytes within reach: four for each of 65,536 characters at least.
    static constexpr std::size_t reach = 256 * 1024;
    // How far past the end of the text a write goes, when the cursor was moved further.
    static constexpr std::uint64_t max_columns_past_end = 1024;

    enum class Erase { to_end, to_start, all };

    // Writes whole characters of valid UTF-8 at the cursor, which ends after them.
    void write(std::string_view utf8, const Attributes& attrs, TextLineSink& sink);
    void left(std::uint64_t n);
    void right(std::uint64_t n);
    // Column 0 is the line's first column; a column before first_column() is that one.
    void to_column(std::uint64_t column);
    // Erased cells are blanks in `background` (its background only); the cursor stays.
    void erase(Erase what, const Attributes& background);
    // Hands the edits made since the last call to the sink.
    void emit(TextLineSink& sink);
    void end(std::string_view breaks, TextLineSink& sink);
    void clear();
    // `text`, which is not the terminal's, follows the line in the sink, the edits handed over:
    // what is there can no longer be edited, and writing goes on after it.
    void set_aside(std::string_view text);

    // Whether the cursor is anywhere but right after the line's last cell, as a write or an erase
    // leaves it; a move leaves it so even where it lands there.
    bool editing() const { return !m_at_end; }
    // The oldest column that can still be edited, and the cursor's.
    std::uint64_t first_column() const { return m_first_column; }
    std::uint64_t cursor() const;
    // The cells from first_column() on.
    std::vector<Cell> cells() const;
    // The line from first_column() on as the sink holds it once the edits are handed over.
    std::string shown_text() const;
    const std::vector<AttrRun>& runs() const { return m_runs; }

private:
    struct Mark {
        std::size_t byte;
        std::uint64_t column;
    };
    // A cell of the text: where its bytes are, and its columns.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::uint64_t column = 0;
        int width = 0;
    };

    // The column after the last cell.
    std::uint64_t end_column() const;
    // The cell that holds column `column`, which is before end_column().
    Span cell_at_column(std::uint64_t column) const;
    // The cell whose bytes hold byte `byte`, which is within the text.
    Span cell_at_byte(std::size_t byte) const;
    // The cell that starts at `at`, in column `column`.
    Span cell_from(std::size_t at, std::uint64_t column) const;
    // From the cell that starts where `from` does on: the cell that holds byte `byte` or column
    // `column`, whichever comes first; an empty span at the end when the text ends before both.
    Span scan(Span from, std::size_t byte, std::uint64_t column) const;
    // The index made through the cell that holds byte `byte` or column `column`, whichever
    // comes first, or to the end of the text.
    void index_through(std::size_t byte, std::uint64_t column) const {
        if (m_indexed < m_text.size() && m_indexed <= byte && m_indexed_column <= column)
            index_more(byte, column);
    }
    void index_more(std::size_t byte, std::uint64_t column) const;
    // The cells after byte `byte` may lie elsewhere now.
    void columns_changed_after(std::size_t byte);
    // The same after `cell`, which still starts where it did: the index keeps what is before.
    void columns_changed_after(const Span& cell);

    // Bytes [from, to) of the text become `with`, all in `attrs`.
    void replace(std::size_t from, std::size_t to, std::string_view with, const Attributes& attrs);
    void blank_columns(std::string& out, std::uint64_t columns) const;
    void overwrite(std::string_view c, int width, const Attributes& attrs);
    // Returns how many of the characters at the front of `utf8` it wrote at the cursor at once.
    std::size_t overwrite_one_cells(std::string_view utf8, const Attributes& attrs);
    void append(std::string_view utf8, const Attributes& attrs, TextLineSink& sink);
    void text_follows(std::string_view utf8);
    void pad_to_cursor();
    void cursor_at_end_again();
    void trim_blanks();
    void settle();

    // The line from m_first_column on, a blank cell as a zero byte.
    std::string m_text;
    std::vector<AttrRun> m_runs;
    std::uint64_t m_first_column = 0;
    std::uint64_t m_settled_bytes = 0; // of the line, before m_text

    // The cursor: right after the last cell, or at column m_cursor.
    bool m_at_end = true;
    std::uint64_t m_cursor = 0;

    // Cell starts, at least 64 bytes apart, through byte m_indexed (in column m_indexed_column);
    // made as they are needed.
    mutable std::vector<Mark> m_marks;
    mutable std::size_t m_indexed = 0;
    mutable std::uint64_t m_indexed_column = 0;
    // The cell the index passed over last; it holds while m_indexed is its end.
    mutable Span m_last_indexed;
    // The cell found last, where the next edit most often is.
    mutable Span m_found;
    mutable bool m_found_valid = false;

    // The sink has the text as it is before byte m_dirty, and m_sink_size bytes in all.
    static constexpr std::size_t clean = static_cast<std::size_t>(-1);
    std::size_t m_dirty = clean;
    std::size_t m_sink_size = 0;

    // Room used again for each edit and replace_tail.
    std::string m_scratch;
    std::vector<AttrRun> m_tail_runs;
};

} // namespace vantle
