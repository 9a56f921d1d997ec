/*
 * Text is kept as a queue of lines, split at line breaks as it is appended, with running totals of
 * characters, bytes and display rows that are adjusted by the difference at each change. append()
 * splits, add_to_last() measures the new piece, and trim() then takes whole lines or leading rows
 * off the front. Lines of one-cell characters wrap by division; the others keep their row starts
 * in a cache that is extended on demand. Dropped rows and cut bytes pile up until the caller takes
 * them, to shift its own scroll value and positions.
 */
#include "ui/console_lines.hpp"

#include <algorithm>
#include <glib.h>
#include <utility>

namespace vantle {

namespace {

// UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts characters: é
// is C3 A9, and only C3 passes.
bool is_lead(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

std::size_t count_chars(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), is_lead));
}

// Byte offset of character `n` of `s`, which holds `chars` characters.
std::size_t byte_of_char(std::string_view s, std::size_t chars, std::size_t n) {
    // Covers an `n` past the end too, so the walk below stays inside the string.
    if (n >= chars)
        return s.size();
    // From whichever end is nearer: the rows drawn are mostly near the end of a long line.
    const char* p = n <= chars / 2 ? g_utf8_offset_to_pointer(s.data(), static_cast<glong>(n))
                                   : g_utf8_offset_to_pointer(s.data() + s.size(),
                                                              -static_cast<glong>(chars - n));
    return static_cast<std::size_t>(p - s.data());
}

} // namespace

int ConsoleLines::cell_width(std::uint32_t c, int column) {
    if (c == '\t')
        return 8 - column % 8;
    // Below U+0300 the answer is one cell, controls included, which spares such text the Unicode
    // lookups.
    if (c < 0x300)
        return 1;
    if (g_unichar_iszerowidth(c))
        return 0;
    return g_unichar_iswide(c) ? 2 : 1;
}

void ConsoleLines::set_limits(const Limits& limits) {
    m_limits = limits;
    trim();
}

void ConsoleLines::clear() {
    m_first += m_lines.size(); // positions on the old lines are gone
    m_lines.assign(1, Line{});
    m_chars = m_bytes = 0;
    // These rows count as dropped just like trimmed ones, so a scroll value kept by the caller
    // moves back by them.
    m_dropped_rows += m_rows;
    m_rows = 1;
}

TextPos ConsoleLines::end() const {
    return {m_first + m_lines.size() - 1, m_lines.back().bytes.size()};
}

std::string_view ConsoleLines::line_text(std::uint64_t number) const {
    const Line& l = line(number);
    return std::string_view(l.bytes).substr(0, l.text_size());
}

void ConsoleLines::append(std::string_view utf8) {
    while (!utf8.empty()) {
        Line& last = m_lines.back();
        // CR LF split across two appends is still one line break.
        if (utf8.front() == '\n' && last.bytes.empty() && m_lines.size() > 1) {
            // The LF joins the line that the CR ended. It adds a character and a byte but no row,
            // and must not open an empty line of its own.
            Line& done = m_lines[m_lines.size() - 2];
            if (done.breaks == 1 && done.bytes.back() == '\r') {
                done.bytes.push_back('\n');
                done.breaks = 2;
                ++done.chars;
                ++m_chars;
                ++m_bytes;
                utf8.remove_prefix(1);
                continue;
            }
        }
        const std::size_t cut = utf8.find_first_of("\r\n");
        // With no break left, `cut` is npos and the whole rest goes to the last line, which stays
        // unfinished.
        add_to_last(utf8.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        std::size_t breaks = 1;
        if (utf8[cut] == '\r' && cut + 1 < utf8.size() && utf8[cut + 1] == '\n')
            breaks = 2;
        Line& ended = m_lines.back();
        ended.bytes.append(utf8.substr(cut, breaks));
        ended.breaks = static_cast<std::uint8_t>(breaks);
        ended.chars += breaks;
        m_chars += breaks;
        m_bytes += breaks;
        // An ended line is followed by another at once, so the queue is never empty and only its
        // last line lacks a break; end() and clamp() rely on this.
        m_lines.emplace_back();
        ++m_rows;
        utf8.remove_prefix(cut + breaks);
    }
    trim();
}

void ConsoleLines::add_to_last(std::string_view piece) {
    if (piece.empty())
        return;
    Line& l = m_lines.back();
    const std::uint64_t rows_before = l.rows;
    const std::size_t chars_before = l.chars;
    const bool ascii = std::all_of(piece.begin(), piece.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // ASCII needs no decoding: characters equal bytes, and only a tab can make the line uneven.
    if (ascii) {
        l.uniform = l.uniform && piece.find('\t') == std::string_view::npos;
        l.chars += piece.size();
    } else {
        l.ascii = false;
        for (const char* p = piece.data(); p < piece.data() + piece.size();
             p = g_utf8_next_char(p)) {
            ++l.chars;
            const std::uint32_t c = g_utf8_get_char(p);
            if (l.uniform && (c == '\t' || cell_width(c, 0) != 1))
                l.uniform = false;
        }
    }
    l.bytes.append(piece);
    m_chars += l.chars - chars_before;
    m_bytes += piece.size();
    // The piece must be in `bytes` by now. An uneven line is wrapped on from where the cache
    // stopped, so one that grows in small pieces is not measured again from its start.
    l.rows = rows_of(l);
    m_rows += l.rows - rows_before;
}

void ConsoleLines::trim() {
    // One more than the limit, for the last line, which may be empty or unfinished.
    while (m_lines.size() > static_cast<std::size_t>(m_limits.max_lines) + 1)
        drop_front_line();
    const auto max_chars = static_cast<std::size_t>(m_limits.max_chars);
    // A whole line goes only if the rest still fills the limit. With a limit of 1000 and 1100
    // characters kept, a first line of 50 goes; one of 300 would leave 800, so only its leading
    // rows are cut below.
    while (m_chars > max_chars && m_lines.size() > 1 &&
           m_chars - m_lines.front().chars >= max_chars)
        drop_front_line();
    if (m_chars <= max_chars)
        return;
    // The oldest line reaches past the scrollback: its oldest rows go, whole, so the rows that
    // stay keep their wrapping (and the view stays still for whoever reads them).
    Line& l = m_lines.front();
    const std::size_t over = m_chars - max_chars;
    std::size_t bytes = 0;
    std::size_t chars = 0;
    if (l.uniform) {
        const std::size_t columns = static_cast<std::size_t>(m_columns);
        // Rounded up to whole rows: at 80 columns, 10 characters too many cut 80. The line break
        // is not part of what can be cut.
        chars = std::min((over + columns - 1) / columns * columns, l.text_chars());
        bytes = l.ascii ? chars : byte_of_char(l.bytes, l.chars, chars);
    } else {
        update_starts(l);
        // The cut falls on the first row start at or after the excess. If there is none, all the
        // text goes and only the break stays.
        const std::size_t at_least = byte_of_char(l.bytes, l.chars, over);
        const auto first_kept = std::lower_bound(l.starts.begin(), l.starts.end(), at_least);
        bytes = first_kept == l.starts.end() ? l.text_size() : *first_kept;
        chars = count_chars(std::string_view(l.bytes).substr(0, bytes));
        l.starts.erase(l.starts.begin(), first_kept);
        for (std::size_t& start : l.starts)
            start -= bytes;
        // Row 0 must begin at byte 0, even when no old start is left.
        if (l.starts.empty() || l.starts.front() != 0)
            l.starts.insert(l.starts.begin(), 0);
        l.starts_through -= bytes;
        if (l.starts_through == 0)
            l.starts_column = 0;
    }
    l.bytes.erase(0, bytes);
    l.chars -= chars;
    m_chars -= chars;
    m_bytes -= bytes;
    m_cut_bytes += bytes;
    const std::uint64_t rows_before = l.rows;
    l.rows = rows_of(l);
    m_rows -= rows_before - l.rows;
    m_dropped_rows += rows_before - l.rows;
}

void ConsoleLines::drop_front_line() {
    const Line& l = m_lines.front();
    // The totals are adjusted first, as `l` is gone after pop_front().
    m_chars -= l.chars;
    m_bytes -= l.bytes.size();
    m_rows -= l.rows;
    m_dropped_rows += l.rows;
    m_lines.pop_front();
    ++m_first;
    // The count speaks of the current first line only, so it starts over with a new one.
    m_cut_bytes = 0;
}

std::uint64_t ConsoleLines::take_dropped_rows() {
    return std::exchange(m_dropped_rows, 0);
}

std::size_t ConsoleLines::take_cut_bytes() {
    return std::exchange(m_cut_bytes, 0);
}

void ConsoleLines::set_columns(int columns) {
    columns = std::max(columns, 1);
    if (columns == m_columns)
        return;
    m_columns = columns;
    // A new width can change the rows of any line, so the total is built afresh. Uneven lines wrap
    // again from their start, since their cached starts belong to the old width.
    m_rows = 0;
    for (Line& l : m_lines) {
        l.rows = rows_of(l);
        m_rows += l.rows;
    }
}

std::uint64_t ConsoleLines::rows_of(const Line& l) const {
    // An empty line still takes a row on the screen.
    if (l.text_chars() == 0)
        return 1;
    // Rounds up: at 80 columns, 160 characters make 2 rows and 161 make 3.
    if (l.uniform)
        return (l.text_chars() + m_columns - 1) / m_columns;
    update_starts(l);
    return l.starts.size();
}

void ConsoleLines::update_starts(const Line& l) const {
    // The cache is good for one width only and may not reach past the text; otherwise it starts
    // over.
    if (l.starts_columns != m_columns || l.starts_through > l.text_size()) {
        l.starts.assign(1, 0);
        l.starts_columns = m_columns;
        l.starts_through = 0;
        l.starts_column = 0;
    }
    const char* text = l.bytes.data();
    const char* p = text + l.starts_through;
    const char* stop = text + l.text_size();
    int column = l.starts_column;
    for (; p < stop; p = g_utf8_next_char(p)) {
        const std::uint32_t c = g_utf8_get_char(p);
        int w = cell_width(c, column);
        // A wide character at column 79 of 80 would end at 81, so it opens the next row. At column
        // 0 it stays even when too wide, or a tab in a 4-column row would leave an empty row
        // before it.
        if (column + w > m_columns && column > 0) {
            l.starts.push_back(static_cast<std::size_t>(p - text));
            column = 0;
            // A tab's width depends on its column, so it is measured again.
            w = cell_width(c, 0);
        }
        column += w;
    }
    l.starts_through = l.text_size();
    l.starts_column = column;
}

std::size_t ConsoleLines::row_begin(const Line& l, std::uint64_t row) const {
    if (row == 0)
        return 0;
    if (l.uniform) {
        const std::size_t n = row * static_cast<std::size_t>(m_columns);
        return l.ascii ? std::min(n, l.text_size())
                       : byte_of_char(std::string_view(l.bytes).substr(0, l.text_size()),
                                      l.text_chars(), n);
    }
    update_starts(l);
    return row < l.starts.size() ? l.starts[row] : l.text_size();
}

std::vector<ConsoleLines::Row> ConsoleLines::rows(std::uint64_t first, std::size_t count) const {
    std::vector<Row> out;
    std::size_t i = 0;
    std::uint64_t row = 0;
    // Lines wholly above `first` are skipped by their row counts. A `first` past the last row runs
    // off the queue and gives an empty result.
    while (i < m_lines.size() && row + m_lines[i].rows <= first)
        row += m_lines[i++].rows;
    std::uint64_t in_line = first - row;
    for (; i < m_lines.size() && out.size() < count; ++i, in_line = 0) {
        const Line& l = m_lines[i];
        for (; in_line < l.rows && out.size() < count; ++in_line) {
            const std::size_t end =
                in_line + 1 < l.rows ? row_begin(l, in_line + 1) : l.text_size();
            out.push_back({m_first + i, row_begin(l, in_line), end});
        }
    }
    return out;
}

std::uint64_t ConsoleLines::row_of(TextPos pos) const {
    pos = clamp(pos);
    std::uint64_t row = 0;
    for (std::uint64_t n = m_first; n < pos.line; ++n)
        row += line(n).rows;
    const Line& l = line(pos.line);
    if (l.rows == 1)
        return row;
    if (l.uniform) {
        const std::size_t chars = l.ascii ? pos.byte : count_chars(l.bytes.substr(0, pos.byte));
        // The end of a line that fills its rows belongs to the last of them: character 160 of 160
        // at 80 columns gives 2, capped to 1.
        return row + std::min<std::uint64_t>(chars / m_columns, l.rows - 1);
    }
    update_starts(l);
    // Finds the last start not past the byte; a byte equal to a start is on the row which that
    // start opens.
    const auto it = std::upper_bound(l.starts.begin(), l.starts.end(), pos.byte);
    return row + static_cast<std::uint64_t>(it - l.starts.begin()) - 1;
}

TextPos ConsoleLines::clamp(TextPos pos) const {
    if (pos.line < m_first)
        return begin();
    if (pos.line >= m_first + m_lines.size())
        return end();
    const Line& l = line(pos.line);
    if (pos.byte >= l.bytes.size() && l.breaks)
        return TextPos{pos.line + 1, 0};
    if (pos.byte > l.bytes.size())
        return end();
    // At the end of the string the byte read is the terminating NUL, which counts as a lead byte,
    // so the loop stops there.
    while (pos.byte > 0 && !is_lead(l.bytes[pos.byte]))
        --pos.byte;
    return pos;
}

TextPos ConsoleLines::next_char(TextPos pos) const {
    pos = clamp(pos);
    const Line& l = line(pos.line);
    if (pos.byte < l.text_size())
        return {pos.line, static_cast<std::size_t>(g_utf8_next_char(l.bytes.data() + pos.byte) -
                                                   l.bytes.data())};
    // From the end of the text the whole break is one step, CR LF included.
    return pos.line + 1 < m_first + m_lines.size() ? TextPos{pos.line + 1, 0} : end();
}

TextPos ConsoleLines::prev_char(TextPos pos) const {
    pos = clamp(pos);
    // Steps back over the whole break, to the end of the text before it.
    if (pos.byte == 0)
        return pos.line > m_first ? TextPos{pos.line - 1, line(pos.line - 1).text_size()} : pos;
    const Line& l = line(pos.line);
    do
        --pos.byte;
    while (pos.byte > 0 && !is_lead(l.bytes[pos.byte]));
    return pos;
}

std::size_t ConsoleLines::offset_of(TextPos pos) const {
    if (pos.line < m_first)
        return 0;
    if (pos.line >= m_first + m_lines.size())
        return m_chars;
    std::size_t offset = 0;
    for (std::uint64_t n = m_first; n < pos.line; ++n)
        offset += line(n).chars;
    const Line& l = line(pos.line);
    // Line breaks count as characters here, CR LF as two. A byte past the line is held to its end.
    const std::size_t byte = std::min(pos.byte, l.bytes.size());
    return offset + (l.ascii ? byte : count_chars(std::string_view(l.bytes).substr(0, byte)));
}

TextPos ConsoleLines::pos_at_offset(std::size_t offset) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        // An offset equal to the line's characters is the start of the next line: after "ab" and
        // LF, offset 3 is byte 0 of the second line. The last line takes whatever is left, held to
        // its size.
        if (offset < l.chars || i + 1 == m_lines.size())
            return {m_first + i, l.ascii ? std::min(offset, l.bytes.size())
                                         : byte_of_char(l.bytes, l.chars, offset)};
        offset -= l.chars;
    }
    return end();
}

std::string ConsoleLines::text() const {
    std::string out;
    out.reserve(m_bytes);
    for (const Line& l : m_lines)
        out += l.bytes;
    return out;
}

std::string ConsoleLines::text(TextPos from, TextPos to) const {
    from = clamp(from);
    to = clamp(to);
    // The ends may come in either order, as a selection can be made backwards.
    if (to < from)
        std::swap(from, to);
    std::string out;
    for (std::uint64_t n = from.line; n <= to.line; ++n) {
        const std::string& bytes = line(n).bytes;
        const std::size_t b = n == from.line ? from.byte : 0;
        // Lines before the last one are copied with their breaks.
        const std::size_t e = n == to.line ? to.byte : bytes.size();
        out.append(bytes, b, e - b);
    }
    return out;
}

} // namespace vantle
