// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The line being written, as a terminal edits it: characters go at the cursor, over what is
// there; the cursor moves within the line; erasing leaves blank cells.
//
// Most lines are only ever appended to, so the line is kept as the text the sink holds (UTF-8 and
// runs) and plain writing is a copy. Only a move back or an erase turns it into cells, one per
// character, and only while the cursor is inside the line: once it is at the end again, the
// changes go to the sink as one `replace_tail` and the line is text again.
//
// A line the device never ends must not grow here without bound: edits reach back at most
// `reach` bytes (between one and two times that, as the front is cut in steps), and the older
// part of the line is settled.

#include "text/attributes.hpp"
#include "text/text_line_sink.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// One character of the line and its look. A blank cell was erased and holds nothing: it shows
// as a space only when something written follows it.
struct Cell {
    char32_t c = 0;
    Attributes attrs;
    constexpr bool blank() const { return c == 0; }
    constexpr bool operator==(const Cell&) const = default;
};

class TextLineEditor {
public:
    static constexpr std::size_t reach = 64 * 1024;

    enum class Erase { to_end, to_start, all };

    // Writes whole characters of valid UTF-8 at the cursor, which ends after them.
    void write(std::string_view utf8, const Attributes& attrs, TextLineSink& sink);
    void left(std::size_t n);
    void right(std::size_t n);
    // Column 0 is the line's first character; a column past the end is the end.
    void to_column(std::size_t column);
    // Erased cells take the default attributes; the cursor stays.
    void erase(Erase what);
    // Hands the edits made since the last call to the sink.
    void emit(TextLineSink& sink);
    void end(std::string_view breaks, TextLineSink& sink);
    void clear();

    // The cells within reach, from the column `first_column()`.
    std::vector<Cell> cells() const;
    // Whether the cursor is inside the line, or past blank cells at its end.
    bool editing() const { return m_editing; }
    // The line within reach as the sink holds it once the edits are handed over.
    std::string_view text() const { return m_text; }
    const std::vector<AttrRun>& runs() const { return m_runs; }
    std::size_t first_column() const { return m_settled; }
    std::size_t cursor() const;

private:
    bool at_end() const;
    void start_editing();
    void append_text(std::string_view utf8, const Attributes& attrs, TextLineSink& sink);
    void settle();

    // The line as the sink holds it, from column m_settled on.
    std::string m_text;
    std::vector<AttrRun> m_runs;
    std::size_t m_settled = 0;

    // While editing: the cells, which are ahead of m_text from m_dirty on.
    bool m_editing = false;
    std::vector<Cell> m_cells;
    std::size_t m_cursor = 0;
    static constexpr std::size_t clean = static_cast<std::size_t>(-1);
    std::size_t m_dirty = clean;

    // Room used again for each replace_tail.
    std::string m_new_text;
    std::vector<AttrRun> m_new_runs;
    std::vector<AttrRun> m_tail_runs;
};

} // namespace vantle
