// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/row_index.hpp"

#include "text/cells.hpp"
#include "text/hex_dump.hpp"
#include "text/ring_lines.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <glib.h>

namespace vantle {

namespace {

// Given as the byte or the character to reach, it sets no bound on that side, so that a search can
// be held by the other one alone.
constexpr std::size_t no_limit = static_cast<std::size_t>(-1);

} // namespace

// The kind decides how row starts are found: by arithmetic alone for byte_cells and dump_rows, by
// stepping over a fixed number of characters for char_cells, and by measuring characters for
// cells. A dump whose rows are not whole, or do not fit the columns, is wrapped like any text. The
// answer depends on m_columns, so a new width can change it.
RowIndex::Kind RowIndex::kind_of(const LineShape& shape) const {
    if (shape.dump)
        return shape.whole_rows && m_columns >= static_cast<int>(hex_dump::row_columns)
                   ? Kind::dump_rows
                   : Kind::cells;
    if (!shape.uniform)
        return Kind::cells;
    return shape.ascii ? Kind::byte_cells : Kind::char_cells;
}

// `rows` is left as it was, because m_rows still includes it; set_rows() then corrects the total
// by the difference.
void RowIndex::forget_all(Line& line, const LineShape& shape) const {
    line.kind = kind_of(shape);
    line.ascii = shape.ascii;
    line.starts.reset();
    line.through = line.through_chars = 0;
    line.column = 0;
}

void RowIndex::push_back() {
    m_lines.emplace_back();
    ++m_rows;
}

void RowIndex::pop_front() {
    m_rows -= m_lines.front().rows;
    ring_lines::pop_front(m_lines, m_valid, &Line::row_start, &Line::rows);
    // There is always a first line to ask about after this: an emptied index begins again with one
    // line of one row.
    if (m_lines.empty())
        clear();
}

void RowIndex::pop_back() {
    m_rows -= m_lines.back().rows;
    m_lines.pop_back();
    m_valid = std::min(m_valid, m_lines.size());
}

void RowIndex::clear() {
    m_lines.clear();
    m_lines.emplace_back();
    m_rows = 1;
    m_valid = 1;
}

void RowIndex::set_columns(int columns) {
    // At least one column, since the row arithmetic divides by it.
    m_columns = std::max(columns, 1);
    m_rows = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        Line& l = m_lines[i];
        const LineShape s = shape(i);
        forget_all(l, s);
        // m_rows starts again from 0, so each line must hold 0 too, or set_rows() would subtract
        // rows that are no longer in the total.
        l.rows = 0;
        wrap(i, s);
    }
    m_lines.front().row_start = 0;
    m_valid = 1;
}

void RowIndex::changed(std::size_t i, std::size_t from) {
    Line& l = m_lines[i];
    const LineShape s = shape(i);
    // The first two-byte character in an ASCII line, for one, moves it from byte_cells to
    // char_cells. `ascii` is compared as well because it decides whether the starts carry
    // character counts.
    if (kind_of(s) != l.kind || s.ascii != l.ascii) {
        // The row starts so far were found under other rules; they are found again.
        forget_all(l, s);
    } else if (from != grown) {
        // `from` is the first byte that changed. For `grown`, text has only been added, so
        // everything known stays and wrapping goes on from where it stopped.
        forget_after(l, from);
    }
    wrap(i, s);
}

void RowIndex::wrap(std::size_t i, const LineShape& shape) {
    Line& l = m_lines[i];
    switch (l.kind) {
    case Kind::byte_cells:
        set_rows(i, rows_for(shape.text.size(), m_columns));
        return;
    case Kind::dump_rows:
        // Every row but the last is a whole row and its row break.
        set_rows(i, (shape.text.size() + hex_dump::row_stride) / hex_dump::row_stride);
        return;
    case Kind::char_cells:
        // The row starts are found as they are asked for, but never past the text.
        if (l.through > shape.text.size())
            forget_after(l, shape.text.size());
        set_rows(i, rows_for(shape.chars, m_columns));
        return;
    case Kind::cells:
        // These rows cannot be counted without being laid out, so the line is always known through
        // its end, and later look-ups need no extend().
        extend(l, shape, no_limit, no_limit);
        set_rows(i, l.starts ? l.starts->bytes.size() : 1);
        return;
    }
}

void RowIndex::set_rows(std::size_t i, std::uint64_t rows) {
    Line& l = m_lines[i];
    if (rows == l.rows)
        return;
    // The old count comes off first, so the unsigned total never dips below zero: a line going
    // from 3 rows to 5 takes a total of 100 to 102.
    m_rows = m_rows - l.rows + rows;
    l.rows = static_cast<std::uint32_t>(rows);
    // A line's own start does not depend on its row count, so only lines after it need settling,
    // if there are any.
    if (i + 1 < m_lines.size())
        m_valid = std::min(m_valid, i + 1);
}

// bytes[r] is where row r starts, and chars[r] the number of characters before it. An ASCII line
// leaves `chars` empty, as both numbers would be the same. The first 0 is put in here so that the
// two lists stay in step.
void RowIndex::add_start(Line& line, std::size_t byte, std::size_t chars) const {
    if (!line.starts) {
        line.starts = std::make_unique<Starts>();
        if (!line.ascii)
            line.starts->chars.push_back(0);
    }
    line.starts->bytes.push_back(static_cast<std::uint32_t>(byte));
    if (!line.ascii)
        line.starts->chars.push_back(static_cast<std::uint32_t>(chars));
}

// Only what was found from `byte` on is given up, and wrapping resumes at the last row start kept,
// where the column is known to be 0. With starts at 0, 80 and 160, a change at byte 100 keeps 0
// and 80 and resumes at 80; a change at 80 keeps only 0. Row 0 always stays.
void RowIndex::forget_after(Line& line, std::size_t byte) const {
    if (!line.starts) {
        if (line.through > byte) {
            line.through = line.through_chars = 0;
            line.column = 0;
        }
        return;
    }
    // A row start at the changed byte was decided by the character there, which has changed.
    Starts& s = *line.starts;
    const auto kept = std::max<std::ptrdiff_t>(
        1, std::lower_bound(s.bytes.begin(), s.bytes.end(), byte) - s.bytes.begin());
    if (static_cast<std::size_t>(kept) == s.bytes.size() && line.through <= byte)
        return;
    s.bytes.resize(static_cast<std::size_t>(kept));
    if (!line.ascii)
        s.chars.resize(static_cast<std::size_t>(kept));
    line.through = s.bytes.back();
    line.through_chars = start_chars(line, s.bytes.size() - 1);
    line.column = 0;
}

// Goes on from where the line is known through, so appended text costs only its own length. For
// char_cells it stops once past either target; for cells the targets are not looked at and the
// whole text is laid out.
void RowIndex::extend(Line& l, const LineShape& shape, std::size_t byte, std::size_t chars) const {
    const char* text = shape.text.data();
    const std::size_t size = shape.text.size();
    std::size_t at = l.through;
    std::size_t at_chars = l.through_chars;
    if (l.kind == Kind::char_cells) {
        // A row every `columns` characters: found a row at a time.
        const auto columns = static_cast<std::size_t>(m_columns);
        // The text's end where it was known through may be where a row starts, now that more
        // has come after it.
        if (at_chars > 0 && at_chars % columns == 0 && at_chars < shape.chars &&
            (!l.starts || l.starts->chars.back() != at_chars))
            add_start(l, at, at_chars);
        // It runs until it is past the target, so the start of the row after it is known as well:
        // at 80 columns, a target of character 100 in a line of 300 finds the starts at 80 and
        // 160.
        while (at < size && (at <= byte || byte == no_limit) && (at_chars <= chars)) {
            // The next multiple of the columns, also when the text last ended inside a row: from
            // character 170 at 80 columns it is 240.
            const std::size_t next = (at_chars / columns + 1) * columns;
            // Text that ends exactly at the multiple gets no start there, as it would open an
            // empty row. If more text follows, the check above adds it.
            if (next >= shape.chars) {
                // The last row: the rest of the text, known through its end.
                at += static_cast<std::size_t>(
                    g_utf8_offset_to_pointer(text + at,
                                             static_cast<glong>(shape.chars - at_chars)) -
                    (text + at));
                at_chars = shape.chars;
                break;
            }
            at += static_cast<std::size_t>(
                g_utf8_offset_to_pointer(text + at, static_cast<glong>(next - at_chars)) -
                (text + at));
            at_chars = next;
            add_start(l, at, at_chars);
        }
        l.through = static_cast<std::uint32_t>(at);
        l.through_chars = static_cast<std::uint32_t>(at_chars);
        return;
    }
    // Any characters: each where it fits, a row break after an LF of a dump.
    int column = l.column;
    while (at < size) {
        // Dumps stay out of this path because their LFs have to be seen one by one. A full row
        // stays out too, as what comes next either has no width or opens a new row.
        if (!shape.dump && column < m_columns) {
            // Characters of one cell whatever their column, as far as the row has room: counted a
            // word at a time, which may end inside a character, or else a character at a time by
            // its lead.
            const auto room = static_cast<std::size_t>(m_columns - column);
            const char* p = text + at;
            const char* const end = text + size;
            std::size_t placed = 0;
            while (placed < room && p < end) {
                if (end - p >= 8) {
                    std::uint64_t word;
                    std::memcpy(&word, p, sizeof word);
                    const int n = one_cell_chars(word);
                    // A word is taken only if all its characters fit: with room for 5, a word of 8
                    // letters is refused and 5 of them are placed singly.
                    if (n >= 0 && placed + static_cast<std::size_t>(n) <= room) {
                        p += 8;
                        placed += static_cast<std::size_t>(n);
                        continue;
                    }
                }
                // The rest of a character the words counted.
                while (p < end && utf8::is_continuation(*p))
                    ++p;
                if (p == end)
                    break;
                const std::size_t n = one_cell_length(static_cast<unsigned char>(*p));
                // Anything not sure to take one cell ends the run here and is measured below.
                if (n == 0)
                    break;
                p += n;
                ++placed;
            }
            // The row may have filled up with a word that ended inside a character. The rest of it
            // belongs to this row, and the code below needs `at` on a lead byte.
            while (p < end && utf8::is_continuation(*p))
                ++p;
            at = static_cast<std::size_t>(p - text);
            at_chars += placed;
            column += static_cast<int>(placed);
            if (at == size)
                break;
        }
        // The LF stays with the row it ends, and the next row starts after it; rows() leaves it
        // out of what is shown.
        if (text[at] == '\n' && shape.dump) {
            ++at;
            ++at_chars;
            add_start(l, at, at_chars);
            column = 0;
            continue;
        }
        const std::size_t n = utf8::length(static_cast<unsigned char>(text[at]));
        int w = cell_width_at(text + at, n, static_cast<std::uint64_t>(column));
        // At column 79 of 80 a character of two cells would reach 81, so it opens a new row, while
        // one of no width still fits a row that is exactly full. In an empty row a character is
        // placed even if it is too wide; otherwise a wide one in a single column would leave an
        // empty row before it.
        if (column + w > m_columns && column > 0) {
            add_start(l, at, at_chars);
            column = 0;
            // Measured again because a width such as a tab's depends on the column.
            w = cell_width_at(text + at, n, 0);
        }
        column += w;
        at += n;
        ++at_chars;
    }
    l.through = static_cast<std::uint32_t>(at);
    l.through_chars = static_cast<std::uint32_t>(at_chars);
    // Kept so that text added later goes on in the middle of this row.
    l.column = column;
}

const RowIndex::Line& RowIndex::known_through(std::size_t i, std::size_t byte,
                                              std::size_t chars) const {
    Line& l = m_lines[i];
    // Only char_cells lines put off finding their starts. One with a single row needs none, and
    // one already known past either target is left as it is. This changes the line even in const
    // methods, so a look-up can add to its starts.
    if (l.kind == Kind::char_cells && l.rows > 1 && l.through <= byte && l.through_chars <= chars)
        extend(l, shape(i), byte, chars);
    return l;
}

std::size_t RowIndex::row_begin(std::size_t i, const LineShape& shape, std::uint64_t r) const {
    if (r == 0)
        return 0;
    const Line& l = m_lines[i];
    if (l.kind == Kind::byte_cells)
        return std::min<std::size_t>(r * m_columns, shape.text.size());
    if (l.kind == Kind::dump_rows)
        return std::min<std::size_t>(r * hex_dump::row_stride, shape.text.size());
    // Row r starts at character r times the columns in a char_cells line, so the search is bounded
    // by characters. For cells the starts are all there already.
    const Line& known = known_through(i, no_limit - 1, r * static_cast<std::size_t>(m_columns));
    return known.starts && r < known.starts->bytes.size() ? known.starts->bytes[r]
                                                          : shape.text.size();
}

void RowIndex::settle_totals() const {
    ring_lines::settle_totals(m_lines, m_valid, &Line::row_start, &Line::rows);
}

std::uint64_t RowIndex::rows_before(std::size_t i) const {
    settle_totals();
    // The first line's row_start is not 0 once rows have been dropped before it: a line at 530
    // behind a first line at 500 has 30 rows before it.
    return m_lines[i].row_start - m_lines.front().row_start;
}

std::vector<RowIndex::Row> RowIndex::rows(std::uint64_t first, std::size_t count) const {
    std::vector<Row> out;
    if (first >= m_rows)
        return out;
    settle_totals();
    const std::uint64_t target = m_lines.front().row_start + first;
    // The line of the row: the last that starts at or before it (the first always does).
    std::size_t i =
        m_lines.partition_point([&](const Line& l) { return l.row_start <= target; }) - 1;
    std::uint64_t in_line = target - m_lines[i].row_start;
    // Only the first line is entered part of the way down; the lines after it begin at their row
    // 0.
    for (; i < m_lines.size() && out.size() < count; ++i, in_line = 0) {
        const LineShape s = shape(i);
        const std::uint64_t rows = m_lines[i].rows;
        for (; in_line < rows && out.size() < count; ++in_line) {
            const std::size_t begin = row_begin(i, s, in_line);
            std::size_t end = in_line + 1 < rows ? row_begin(i, s, in_line + 1) : s.text.size();
            // True for the first row of a line and for a dump row that follows an LF, false where
            // a row merely carries on the one above.
            const bool head = begin == 0 || (s.dump && s.text[begin - 1] == '\n');
            if (s.dump && end > begin && s.text[end - 1] == '\n')
                --end;
            out.push_back({i, begin, end, head});
        }
    }
    return out;
}

std::uint64_t RowIndex::row_of(std::size_t i, std::size_t byte) const {
    const std::uint64_t before = rows_before(i);
    const Line& l = m_lines[i];
    if (l.rows == 1)
        return before;
    // Held to the last row, since the end of the text can fall on a row's edge: byte 160 of a line
    // with two rows of 80 divides to 2, but belongs to row 1.
    if (l.kind == Kind::byte_cells)
        return before + std::min<std::uint64_t>(byte / m_columns, l.rows - 1);
    if (l.kind == Kind::dump_rows)
        return before + std::min<std::uint64_t>(byte / hex_dump::row_stride, l.rows - 1);
    const Line& known = known_through(i, byte, no_limit);
    if (!known.starts)
        return before;
    const auto& bytes = known.starts->bytes;
    // The last start at or before the byte is its row; as the first start is 0, there always is
    // one.
    const auto it = std::upper_bound(bytes.begin(), bytes.end(), byte);
    return before +
           std::min<std::uint64_t>(static_cast<std::uint64_t>(it - bytes.begin()) - 1, l.rows - 1);
}

std::size_t RowIndex::chars_before(std::size_t i, std::size_t byte) const {
    const LineShape s = shape(i);
    byte = std::min(byte, s.text.size());
    if (s.ascii)
        return byte;
    const Line& known = known_through(i, byte, no_limit);
    std::size_t from = 0, chars = 0;
    if (known.starts) {
        const auto& bytes = known.starts->bytes;
        const auto k = static_cast<std::size_t>(std::upper_bound(bytes.begin(), bytes.end(), byte) -
                                                bytes.begin() - 1);
        from = bytes[k];
        chars = known.starts->chars[k];
    }
    // Only the characters from the nearest known row start are counted, so a long line is not read
    // from its beginning each time.
    return chars + utf8::count_chars(s.text.substr(from, byte - from));
}

std::size_t RowIndex::byte_of_char(std::size_t i, std::size_t chars) const {
    const LineShape s = shape(i);
    if (chars >= s.chars)
        return s.text.size();
    if (s.ascii)
        return chars;
    // ASCII lines have returned by now, so the starts, if there are any, carry character counts to
    // search in.
    const Line& known = known_through(i, no_limit - 1, chars);
    std::size_t from = 0, at_chars = 0;
    if (known.starts) {
        const auto& counts = known.starts->chars;
        const auto k = static_cast<std::size_t>(
            std::upper_bound(counts.begin(), counts.end(), chars) - counts.begin() - 1);
        from = known.starts->bytes[k];
        at_chars = counts[k];
    }
    const char* p =
        g_utf8_offset_to_pointer(s.text.data() + from, static_cast<glong>(chars - at_chars));
    return static_cast<std::size_t>(p - s.text.data());
}

std::pair<std::size_t, std::size_t> RowIndex::row_boundary_after(std::size_t chars) const {
    const LineShape s = shape(0);
    const Line& l = m_lines.front();
    const auto columns = static_cast<std::size_t>(m_columns);
    if (l.kind == Kind::byte_cells || l.kind == Kind::char_cells) {
        // Rounded up to a whole row: at 80 columns 100 gives 160, while 0 and 160 stay. A boundary
        // past the text becomes its end.
        const std::size_t at = std::min((chars + columns - 1) / columns * columns, s.chars);
        return {byte_of_char(0, at), at};
    }
    // Without starts to choose from, the only boundaries are the line's beginning and its end, so
    // the answer is nothing or all of it.
    if (!l.starts || l.kind == Kind::dump_rows)
        return {chars == 0 ? 0 : s.text.size(), chars == 0 ? 0 : s.chars};
    const auto& counts = l.ascii ? l.starts->bytes : l.starts->chars;
    const auto k = static_cast<std::size_t>(std::lower_bound(counts.begin(), counts.end(), chars) -
                                            counts.begin());
    if (k == counts.size())
        return {s.text.size(), s.chars};
    return {l.starts->bytes[k], counts[k]};
}

// The starts that remain are right only if the cut falls on a row start, as row_boundary_after()
// gives it. The text from shape(0) must already be without the cut bytes, since the rows are
// counted from it again.
void RowIndex::cut_front(std::size_t bytes, std::size_t chars) {
    settle_totals();
    Line& l = m_lines.front();
    const std::uint64_t rows_before_cut = l.rows;
    if (l.starts) {
        Starts& s = *l.starts;
        // With starts at 0, 80, 160 and 240, a cut of 160 leaves 160 and 240, which become 0 and
        // 80. The same number of entries goes from `chars`, so the two lists stay in step.
        const auto first_kept =
            std::lower_bound(s.bytes.begin(), s.bytes.end(), static_cast<std::uint32_t>(bytes)) -
            s.bytes.begin();
        s.bytes.erase(s.bytes.begin(), s.bytes.begin() + first_kept);
        for (std::uint32_t& b : s.bytes)
            b -= static_cast<std::uint32_t>(bytes);
        if (s.bytes.empty() || s.bytes.front() != 0)
            s.bytes.insert(s.bytes.begin(), 0);
        if (!l.ascii) {
            s.chars.erase(s.chars.begin(), s.chars.begin() + first_kept);
            for (std::uint32_t& c : s.chars)
                c -= static_cast<std::uint32_t>(chars);
            if (s.chars.empty() || s.chars.front() != 0)
                s.chars.insert(s.chars.begin(), 0);
        }
    }
    // If the cut goes beyond what was known, nothing of the remaining text is known, and wrapping
    // starts over from its first byte.
    l.through = l.through > bytes ? l.through - static_cast<std::uint32_t>(bytes) : 0;
    l.through_chars =
        l.through_chars > chars ? l.through_chars - static_cast<std::uint32_t>(chars) : 0;
    if (l.through == 0)
        l.column = 0;
    // The row count may drop here, and the start then moves on by as many rows: 10 rows from row
    // 40, cut to 7, start at 43, and the next line is still at 50.
    wrap(0, shape(0));
    // The rows that went count before the line, so that those after it stay where they are.
    l.row_start += rows_before_cut - l.rows;
}

} // namespace vantle
