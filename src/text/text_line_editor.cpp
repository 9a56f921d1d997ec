// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/text_line_editor.hpp"

#include "protocol/byte_scan.hpp"
#include "text/cells.hpp"
#include "text/release_capacity.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace vantle {
namespace {

constexpr std::size_t mark_spacing = 64;
constexpr char blank = '\0';

// Cells of ASCII from `at` on, a byte each, at most `most` of them, found a word at a time: the
// last byte of the run is left out, as a combining mark after it would join it.
std::size_t ascii_cells(const char* at, std::size_t most) {
    const char* p = byte_scan::skip_words_where(at, at + most + 1, one_cell_bytes);
    return p - at > 1 ? static_cast<std::size_t>(p - at) - 1 : 0;
}

// Bytes of one cell each from `at` on, up to `end`.
std::size_t one_cell_run(const char* at, const char* end) {
    const char* p = at;
    while (p < end && static_cast<unsigned char>(*p) < 0x80 && *p != '\t')
        ++p;
    return static_cast<std::size_t>(p - at);
}

// Whether a blank in these looks shows: only through a background.
bool shows_blank(const Attributes& attrs) {
    return attrs.bg != Color() || attrs.has(Attributes::inverse);
}

// The index of the run that holds byte `at`, which is within the runs.
std::size_t run_holding(const std::vector<AttrRun>& runs, std::size_t at) {
    const auto it = std::upper_bound(runs.begin(), runs.end(), at,
                                     [](std::size_t b, const AttrRun& r) { return b < r.start; });
    return static_cast<std::size_t>(it - runs.begin()) - 1;
}

// Splits the run that holds byte `at` there; returns the index of the run that starts at `at`
// (the number of runs when `at` is their end).
std::size_t split_runs(std::vector<AttrRun>& runs, std::size_t at) {
    if (runs.empty() || at >= runs.back().start + runs.back().length)
        return runs.size();
    const std::size_t i = run_holding(runs, at);
    AttrRun& run = runs[i];
    if (run.start == at)
        return i;
    const AttrRun rest{static_cast<std::uint32_t>(at),
                       static_cast<std::uint32_t>(run.start + run.length - at), run.attrs};
    run.length = static_cast<std::uint32_t>(at - run.start);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
    return i + 1;
}

// Runs `k - 1` and `k` are one when they look alike.
void merge_runs(std::vector<AttrRun>& runs, std::size_t k) {
    if (k == 0 || k >= runs.size() || runs[k].attrs != runs[k - 1].attrs)
        return;
    runs[k - 1].length += runs[k].length;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(k));
}

// Bytes [from, to) of the runs' text become `length` bytes in `attrs`.
void replace_runs(std::vector<AttrRun>& runs, std::size_t from, std::size_t to, std::size_t length,
                  const Attributes& attrs) {
    // Most edits are at the end of the line, or inside one run in its own looks: what the split
    // and the merges below would give, without moving the runs about.
    if (!runs.empty()) {
        AttrRun& last = runs.back();
        if (to == last.start + last.length && from >= last.start) {
            if (from > last.start)
                last.length = static_cast<std::uint32_t>(from - last.start);
            else
                runs.pop_back();
            if (length > 0)
                append_run(runs, from, length, attrs);
            return;
        }
        const std::size_t i = run_holding(runs, from);
        AttrRun& run = runs[i];
        const std::size_t kept = run.length - (to - from);
        if (to <= run.start + run.length && run.attrs == attrs && kept + length > 0) {
            run.length = static_cast<std::uint32_t>(kept + length);
            const auto shift = static_cast<std::uint32_t>(length - (to - from));
            for (std::size_t k = i + 1; k < runs.size(); ++k)
                runs[k].start += shift;
            return;
        }
    }
    const std::size_t first = split_runs(runs, from);
    const std::size_t last = split_runs(runs, to);
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(first),
               runs.begin() + static_cast<std::ptrdiff_t>(last));
    std::size_t after = first;
    if (length > 0) {
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(first),
                    {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(length), attrs});
        ++after;
    }
    const auto shift = static_cast<std::uint32_t>(length - (to - from));
    for (std::size_t k = after; k < runs.size(); ++k)
        runs[k].start += shift;
    merge_runs(runs, after);
    merge_runs(runs, first);
}

} // namespace

TextLineEditor::Span TextLineEditor::cell_from(std::size_t at, std::uint64_t column) const {
    const char* text = m_text.data();
    const std::size_t size = m_text.size();
    Span span{at, at, column, 0};
    // A cell is a character that takes columns and the marks that take none after it; marks
    // that nothing comes before join the first cell.
    while (span.end < size) {
        const auto lead = static_cast<unsigned char>(text[span.end]);
        if (lead < 0x80) {
            if (span.width > 0)
                break;
            span.width = cell_width_at(text + span.end, 1, column); // a blank too
            ++span.end;
            continue;
        }
        const std::size_t n = utf8::length(lead);
        const int w = cell_width_at(text + span.end, n, column);
        if (w > 0 && span.width > 0)
            break;
        span.width = std::max(span.width, w);
        span.end += n;
    }
    return span;
}

void TextLineEditor::index_more(std::size_t byte, std::uint64_t column) const {
    const char* text = m_text.data();
    const std::size_t size = m_text.size();
    if (m_marks.empty())
        m_marks.push_back({0, m_first_column});
    // Where the index ends, kept here while it grows, as the stores to the members would
    // otherwise be read back at each step.
    std::size_t at = m_indexed;
    std::uint64_t at_column = m_indexed_column;
    Span last_cell = m_last_indexed;
    std::size_t mark = m_marks.back().byte;
    while (at < size && at <= byte && at_column <= column) {
        if (at - mark >= mark_spacing) {
            m_marks.push_back({at, at_column});
            mark = at;
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        if (one_cell_length(lead) > 0) {
            // Characters of one cell, as far as asked: ASCII a word at a time, then any others.
            const std::size_t columns_left =
                static_cast<std::size_t>(std::min<std::uint64_t>(column - at_column, size));
            const std::size_t limit =
                std::min({size, byte == clean ? size : byte + 1, mark + 2 * mark_spacing});
            const char* from = text + at;
            const char* ascii_end = text + std::min(limit, at + columns_left + 1);
            const char* p = byte_scan::skip_words_where(from, ascii_end, one_cell_bytes);
            p += one_cell_run(p, ascii_end);
            std::size_t cells = static_cast<std::size_t>(p - from);
            std::size_t last = 1;
            while (p < text + limit && cells <= columns_left) {
                const std::size_t n = one_cell_length(static_cast<unsigned char>(*p));
                if (n == 0)
                    break;
                p += n;
                ++cells;
                last = n;
            }
            // The last of them is a cell of its own unless a mark after it may join it.
            if (cells > 0 && p < text + size && static_cast<unsigned char>(*p) >= 0xCC) {
                p -= last;
                --cells;
            }
            if (cells > 0) {
                at = static_cast<std::size_t>(p - text);
                at_column += cells;
                last_cell = {at - last, at, at_column - 1, 1};
                continue;
            }
        }
        const Span span = cell_from(at, at_column);
        last_cell = {span.begin, span.end, at_column, span.width};
        at = span.end;
        at_column += static_cast<std::uint64_t>(span.width);
    }
    m_indexed = at;
    m_indexed_column = at_column;
    m_last_indexed = last_cell;
}

TextLineEditor::Span TextLineEditor::scan(Span from, std::size_t byte, std::uint64_t column) const {
    const char* text = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t at = from.begin;
    std::uint64_t at_column = from.column;
    for (;;) {
        if (at >= size)
            return {size, size, at_column, 0};
        // Over printable ASCII, a cell a byte.
        const std::size_t cells = static_cast<std::size_t>(
            std::min<std::uint64_t>({column - at_column, byte - at, size - at - 1}));
        if (const std::size_t n = cells >= 8 ? ascii_cells(text + at, cells) : 0; n > 0) {
            at += n;
            at_column += n;
            continue;
        }
        const Span span = cell_from(at, at_column);
        if (span.end > byte || at_column + static_cast<std::uint64_t>(span.width) > column)
            return span;
        at = span.end;
        at_column += static_cast<std::uint64_t>(span.width);
    }
}

TextLineEditor::Span TextLineEditor::cell_at_column(std::uint64_t column) const {
    index_through(clean, column);
    // Most often the cell is the one the index ends after.
    if (const Span& last = m_last_indexed;
        last.end == m_indexed && last.column <= column &&
        column < last.column + static_cast<std::uint64_t>(last.width))
        return last;
    Span start;
    if (m_found_valid && m_found.column <= column) {
        start = m_found;
    } else {
        const auto mark =
            std::upper_bound(m_marks.begin(), m_marks.end(), column,
                             [](std::uint64_t c, const Mark& m) { return c < m.column; });
        start = {(mark - 1)->byte, (mark - 1)->byte, (mark - 1)->column, 0};
    }
    const Span span = scan(start, clean, column);
    if (span.end > span.begin) {
        m_found = span;
        m_found_valid = true;
    }
    return span;
}

TextLineEditor::Span TextLineEditor::cell_at_byte(std::size_t byte) const {
    index_through(byte, static_cast<std::uint64_t>(-1));
    const auto mark = std::upper_bound(m_marks.begin(), m_marks.end(), byte,
                                       [](std::size_t b, const Mark& m) { return b < m.byte; });
    return scan({(mark - 1)->byte, (mark - 1)->byte, (mark - 1)->column, 0}, byte,
                static_cast<std::uint64_t>(-1));
}

std::uint64_t TextLineEditor::end_column() const {
    index_through(clean, static_cast<std::uint64_t>(-1));
    return m_indexed_column;
}

std::uint64_t TextLineEditor::cursor() const {
    return m_at_end ? end_column() : m_cursor;
}

void TextLineEditor::columns_changed_after(std::size_t byte) {
    while (m_marks.size() > 1 && m_marks.back().byte > byte)
        m_marks.pop_back();
    if (m_marks.empty())
        m_marks.push_back({0, m_first_column});
    if (m_indexed > m_marks.back().byte) {
        m_indexed = m_marks.back().byte;
        m_indexed_column = m_marks.back().column;
    }
}

void TextLineEditor::columns_changed_after(const Span& cell) {
    if (cell.begin > m_text.size()) {
        columns_changed_after(cell.begin);
        return;
    }
    while (m_marks.size() > 1 && m_marks.back().byte > cell.begin)
        m_marks.pop_back();
    // What comes before the cell is as it was, and the cell starts where it did.
    if (m_indexed > cell.begin) {
        m_indexed = cell.begin;
        m_indexed_column = cell.column;
    }
}

void TextLineEditor::replace(std::size_t from, std::size_t to, std::string_view with,
                             const Attributes& attrs) {
    if (from < m_found.end)
        m_found_valid = false;
    m_text.replace(from, to - from, with);
    replace_runs(m_runs, from, to, with.size(), attrs);
    m_dirty = std::min(m_dirty, from);
}

void TextLineEditor::blank_columns(std::string& out, std::uint64_t columns) const {
    out.append(static_cast<std::size_t>(columns), blank);
}

void TextLineEditor::write(std::string_view utf8, const Attributes& attrs, TextLineSink& sink) {
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end && !m_at_end) {
        index_through(clean, m_cursor);
        if (m_indexed == m_text.size() && m_indexed_column <= m_cursor) {
            // At or past the end of the text: blanks up to the cursor, and the rest is plain
            // writing again.
            pad_to_cursor();
            m_at_end = true;
            break;
        }
        if (const std::size_t run = overwrite_one_cells(std::string_view(p, end - p), attrs)) {
            p += run;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(utf8::length(*p), end - p);
        const char32_t c = utf8::decode(p, n);
        if (c == '\t') {
            m_cursor += 8 - m_cursor % 8; // over the cells, as a terminal's tab moves
        } else if (const int w = cell_width(c); w > 0) {
            overwrite(std::string_view(p, n), w, attrs);
            m_cursor += static_cast<std::uint64_t>(w);
        } else if (m_cursor > m_first_column) {
            // A combining mark joins the cell before the cursor, in that cell's looks.
            const Span before = cell_at_column(m_cursor - 1);
            const Attributes cell_attrs =
                m_runs.empty() ? attrs : m_runs[run_holding(m_runs, before.begin)].attrs;
            replace(before.end, before.end, std::string_view(p, n), cell_attrs);
            columns_changed_after(before);
        }
        p += n;
    }
    cursor_at_end_again();
    if (p < end)
        append(std::string_view(p, static_cast<std::size_t>(end - p)), attrs, sink);
}

// Looked at as far as the cursor, so that the answer is the same whatever the index knew.
void TextLineEditor::cursor_at_end_again() {
    if (m_at_end)
        return;
    index_through(clean, m_cursor);
    m_at_end = m_indexed == m_text.size() && m_indexed_column == m_cursor;
}

// Characters of a byte and a cell written over cells of a byte each take their places, and the
// columns after them stay where they are: one replace for the lot. The cell after the last one
// written must be a byte too, as a combining mark there would join it.
std::size_t TextLineEditor::overwrite_one_cells(std::string_view utf8, const Attributes& attrs) {
    const std::size_t wanted = one_cell_run(utf8.data(), utf8.data() + utf8.size());
    if (wanted < 2)
        return 0;
    const Span first = cell_at_column(m_cursor);
    if (first.column != m_cursor || first.end != first.begin + 1 || first.width != 1)
        return 0;
    const char* text = m_text.data() + first.begin;
    const std::size_t after = m_text.size() - first.begin;
    const std::size_t room = one_cell_run(text, text + std::min(wanted + 1, after));
    if (room < 3) // the cell under the cursor may be a tab of one column
        return 0;
    const std::size_t n = std::min(wanted, room - 1);
    replace(first.begin, first.begin + n, utf8.substr(0, n), attrs);
    m_cursor += n;
    m_found = {first.begin + n - 1, first.begin + n, m_cursor - 1, 1};
    m_found_valid = true;
    return n;
}

void TextLineEditor::overwrite(std::string_view c, int width, const Attributes& attrs) {
    const auto w = static_cast<std::uint64_t>(width);
    const Span first = cell_at_column(m_cursor);
    // Most often a byte of one cell takes the place of another in the same looks: nothing moves.
    if (c.size() == 1 && width == 1 && first.end - first.begin == 1 && first.width == 1 &&
        first.column == m_cursor && m_runs[run_holding(m_runs, first.begin)].attrs == attrs) {
        if (m_text[first.begin] != c.front()) {
            m_text[first.begin] = c.front();
            m_dirty = std::min(m_dirty, first.begin);
        }
        return;
    }
    Span last = first;
    while (last.column + static_cast<std::uint64_t>(last.width) < m_cursor + w &&
           last.end < m_text.size())
        last = cell_from(last.end, last.column + static_cast<std::uint64_t>(last.width));
    const std::uint64_t last_end = last.column + static_cast<std::uint64_t>(last.width);
    const std::uint64_t before = m_cursor - first.column;
    const std::uint64_t after = last_end > m_cursor + w ? last_end - (m_cursor + w) : 0;
    // Most writes put a character in the place of one of the same columns and bytes: the cells
    // after it stay where they are.
    const bool same_place = first.begin == last.begin && before == 0 && after == 0 &&
                            first.width == width && first.end - first.begin == c.size();
    const Attributes first_attrs = m_runs[run_holding(m_runs, first.begin)].attrs;
    const Attributes last_attrs = m_runs[run_holding(m_runs, last.begin)].attrs;
    replace(first.begin, last.end, c, attrs);
    // What is left of cells written over in part: blanks in their own looks.
    if (after > 0) {
        m_scratch.clear();
        blank_columns(m_scratch, after);
        const std::size_t at = first.begin + c.size();
        replace(at, at, m_scratch, last_attrs);
    }
    if (before > 0) {
        m_scratch.clear();
        blank_columns(m_scratch, before);
        replace(first.begin, first.begin, m_scratch, first_attrs);
    }
    if (same_place) {
        m_found = {first.begin, first.begin + c.size(), first.column, width};
        m_found_valid = true;
    } else {
        columns_changed_after(first);
    }
    if (after > 0)
        trim_blanks();
}

// Before `utf8` follows at the end: a mark at its front joins the last cell, and so does what
// follows a text of marks alone; where that cell ends is then no longer known, nor whether the
// index's end is a cell's start.
void TextLineEditor::text_follows(std::string_view utf8) {
    if (m_text.empty() || utf8.empty())
        return;
    const bool joins = static_cast<unsigned char>(utf8.front()) >= 0xCC ||
                       (m_indexed == m_text.size() && m_indexed_column == m_first_column);
    if (!joins)
        return;
    const std::size_t last = m_text.size() - 1;
    if (m_found.end > last)
        m_found_valid = false;
    if (m_indexed > last)
        columns_changed_after(last);
}

void TextLineEditor::pad_to_cursor() {
    const std::uint64_t end = end_column();
    // Wider than any screen, so that a column past all reason is no megabyte of blanks.
    m_cursor = std::min(m_cursor, end + max_columns_past_end);
    if (m_cursor <= end)
        return;
    m_scratch.clear();
    blank_columns(m_scratch, m_cursor - end);
    text_follows(m_scratch);
    const std::size_t at = m_text.size();
    replace(at, at, m_scratch, Attributes{});
}

void TextLineEditor::append(std::string_view utf8, const Attributes& attrs, TextLineSink& sink) {
    if (utf8.empty())
        return;
    // Marks at its start join the cell before them, and take its looks, as a terminal keeps a
    // cell's looks for all of it. Only two bytes and up can start one (U+0300 on).
    if (static_cast<unsigned char>(utf8.front()) >= 0xCC && !m_runs.empty() &&
        m_runs.back().attrs != attrs) {
        std::size_t marks = 0;
        while (marks < utf8.size()) {
            const std::size_t n = utf8::length(static_cast<unsigned char>(utf8[marks]));
            if (n == 1 || cell_width(utf8::decode(utf8.data() + marks, n)) != 0)
                break;
            marks += n;
        }
        if (marks > 0) {
            const Attributes cell_attrs = m_runs.back().attrs;
            append(utf8.substr(0, marks), cell_attrs, sink);
            utf8.remove_prefix(marks);
            if (utf8.empty())
                return;
        }
    }
    // After an edit that waits to be handed over, the text goes with it in one replace_tail, as
    // long as nothing is to settle.
    const bool waits =
        m_dirty != clean && m_settled_bytes + m_text.size() + utf8.size() < 2 * reach;
    if (!waits)
        emit(sink);
    text_follows(utf8);
    append_run(m_runs, m_text.size(), utf8.size(), attrs);
    m_text.append(utf8);
    if (waits)
        return;
    m_sink_size = m_text.size();
    sink.append(utf8, attrs);
    settle();
}

// The older part of the line is settled at whole multiples of `reach` bytes from its start, as
// far as leaves `reach` bytes within reach: where depends on the text alone, not on the pieces
// it came in, so a move back stops at the same column however the device's writes were cut.
void TextLineEditor::settle() {
    const std::uint64_t total = m_settled_bytes + m_text.size();
    if (total < 2 * reach)
        return;
    const std::uint64_t target = (total - reach) / reach * reach;
    if (target <= m_settled_bytes)
        return;
    // At a cell's start, so that the columns of what stays are known.
    const Span cut = cell_at_byte(static_cast<std::size_t>(target - m_settled_bytes));
    if (cut.begin == 0)
        return;
    m_settled_bytes += cut.begin;
    m_text.erase(0, cut.begin);
    m_found_valid = false;
    cut_runs_front(m_runs, cut.begin);
    m_first_column = cut.column;
    std::erase_if(m_marks, [&](const Mark& m) { return m.byte < cut.begin; });
    for (Mark& m : m_marks)
        m.byte -= cut.begin;
    if (m_marks.empty() || m_marks.front().byte != 0)
        m_marks.insert(m_marks.begin(), {0, m_first_column});
    m_indexed -= cut.begin;
    if (m_last_indexed.begin >= cut.begin) {
        m_last_indexed.begin -= cut.begin;
        m_last_indexed.end -= cut.begin;
    } else {
        m_last_indexed = {};
    }
    m_sink_size -= cut.begin;
    m_cursor = std::max(m_cursor, m_first_column);
}

void TextLineEditor::left(std::uint64_t n) {
    const std::uint64_t from = cursor();
    m_cursor = std::max(from - std::min(n, from), m_first_column);
    m_at_end = m_at_end && m_cursor == from;
}

void TextLineEditor::right(std::uint64_t n) {
    m_cursor = cursor() + n;
    m_at_end = m_at_end && n == 0;
}

void TextLineEditor::to_column(std::uint64_t column) {
    m_cursor = std::max(column, m_first_column);
    m_at_end = false;
}

void TextLineEditor::erase(Erase what, const Attributes& background) {
    Attributes erased;
    erased.bg = background.bg;
    m_cursor = cursor();
    m_at_end = false;
    // The cells are looked at only as far as the cursor: the end of the line is needed only for
    // blanks that show.
    index_through(clean, m_cursor);
    const bool past_end = m_indexed == m_text.size() && m_indexed_column <= m_cursor;
    const bool shows = shows_blank(erased);
    m_scratch.clear();
    switch (what) {
    case Erase::to_end: {
        if (past_end) {
            cursor_at_end_again();
            return;
        }
        // The cell under the cursor keeps its columns before it, as blanks.
        const Span from = cell_at_column(m_cursor);
        const Attributes cell_attrs = m_runs[run_holding(m_runs, from.begin)].attrs;
        const std::size_t size = m_text.size();
        if (shows) {
            blank_columns(m_scratch, end_column() - m_cursor);
            replace(from.begin, size, m_scratch, erased);
        } else {
            replace(from.begin, size, {}, erased);
        }
        if (m_cursor > from.column) {
            m_scratch.clear();
            blank_columns(m_scratch, m_cursor - from.column);
            replace(from.begin, from.begin, m_scratch, cell_attrs);
        }
        columns_changed_after(from);
        break;
    }
    case Erase::to_start: {
        // The cell under the cursor too, all of it.
        std::size_t to = m_text.size();
        std::uint64_t to_column = m_indexed_column;
        if (!past_end) {
            const Span under = cell_at_column(m_cursor);
            to = under.end;
            to_column = under.column + static_cast<std::uint64_t>(under.width);
        }
        blank_columns(m_scratch, to_column - m_first_column);
        replace(0, to, m_scratch, erased);
        columns_changed_after(0);
        break;
    }
    case Erase::all:
        // Blanks that do not show are trimmed at once: none are left.
        if (shows)
            blank_columns(m_scratch, end_column() - m_first_column);
        replace(0, m_text.size(), m_scratch, erased);
        columns_changed_after(0);
        break;
    }
    trim_blanks();
    cursor_at_end_again();
}

// Blanks at the end that show nothing are no part of the line.
void TextLineEditor::trim_blanks() {
    std::size_t keep = m_text.size();
    // The runs from the last one back, alongside the bytes.
    std::size_t run = m_runs.size();
    while (keep > 0 && m_text[keep - 1] == blank) {
        while (m_runs[run - 1].start >= keep)
            --run;
        if (shows_blank(m_runs[run - 1].attrs))
            break;
        --keep;
    }
    if (keep == m_text.size())
        return;
    replace(keep, m_text.size(), {}, Attributes{});
    columns_changed_after(keep);
}

void TextLineEditor::emit(TextLineSink& sink) {
    if (m_dirty == clean)
        return;
    const std::size_t from = std::min(m_dirty, m_text.size());
    // The text as it is, unless it holds blanks, which the sink is given as spaces.
    std::string_view tail = std::string_view(m_text).substr(from);
    if (const void* first = std::memchr(tail.data(), blank, tail.size())) {
        const auto at = static_cast<std::size_t>(static_cast<const char*>(first) - tail.data());
        m_scratch.assign(tail);
        std::replace(m_scratch.begin() + static_cast<std::ptrdiff_t>(at), m_scratch.end(), blank,
                     ' ');
        tail = m_scratch;
    }
    m_tail_runs.clear();
    if (from < m_text.size()) {
        for (std::size_t i = run_holding(m_runs, from); i < m_runs.size(); ++i) {
            const AttrRun& run = m_runs[i];
            const std::size_t start = std::max<std::size_t>(run.start, from);
            m_tail_runs.push_back({static_cast<std::uint32_t>(start - from),
                                   static_cast<std::uint32_t>(run.start + run.length - start),
                                   run.attrs});
        }
    }
    const std::size_t drop = m_sink_size - std::min(m_sink_size, from);
    if (drop > 0 || !tail.empty())
        sink.replace_tail(drop, tail, m_tail_runs);
    m_sink_size = m_text.size();
    m_dirty = clean;
}

void TextLineEditor::end(std::string_view breaks, TextLineSink& sink) {
    emit(sink);
    sink.end_line(breaks);
    clear();
}

void TextLineEditor::clear() {
    m_text.clear();
    m_runs.clear();
    m_first_column = 0;
    m_settled_bytes = 0;
    m_at_end = true;
    m_cursor = 0;
    m_marks.clear();
    m_indexed = 0;
    m_indexed_column = 0;
    m_last_indexed = {};
    m_found_valid = false;
    m_dirty = clean;
    m_sink_size = 0;
    // What a long line took is not kept for the short ones after it.
    fit(m_text, 4096);
    fit(m_runs, 256);
    fit(m_marks, 256);
    fit(m_scratch, 4096);
    fit(m_tail_runs, 256);
}

void TextLineEditor::set_aside(std::string_view text) {
    std::uint64_t column = end_column();
    for (const char* p = text.data(); p < text.data() + text.size();) {
        const std::size_t n = utf8::length(static_cast<unsigned char>(*p));
        column += static_cast<std::uint64_t>(cell_width(utf8::decode(p, n), column));
        p += n;
    }
    // As a line whose older part has settled: the columns go on being counted from its start.
    clear();
    m_first_column = column;
    m_indexed_column = column;
    m_cursor = column;
}

std::vector<Cell> TextLineEditor::cells() const {
    std::vector<Cell> out;
    std::uint64_t column = m_first_column;
    for (std::size_t at = 0; at < m_text.size();) {
        const Span span = cell_from(at, column);
        Cell cell;
        if (m_text[at] != blank || span.end - at > 1)
            cell.text.assign(m_text, at, span.end - at);
        // A blank that marks before it joined shows as the space it is.
        std::replace(cell.text.begin(), cell.text.end(), blank, ' ');
        cell.attrs = m_runs[run_holding(m_runs, at)].attrs;
        cell.width = span.width;
        out.push_back(std::move(cell));
        at = span.end;
        column += static_cast<std::uint64_t>(span.width);
    }
    return out;
}

std::string TextLineEditor::shown_text() const {
    std::string out = m_text;
    std::replace(out.begin(), out.end(), blank, ' ');
    return out;
}

} // namespace vantle
