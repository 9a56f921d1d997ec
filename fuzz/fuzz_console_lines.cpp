// SPDX-License-Identifier: GPL-3.0-or-later
// The console's scrollback under random pieces of text, random limits and random widths. After
// every step it must hold exactly what a plain reading of the rule predicts from what it held
// before and what came:
//
// - what it keeps is the end of all that was appended since it was last cleared;
// - past the line limit the oldest lines go whole; past the character limit too, except that
//   the oldest line, when it alone is longer than the limit and what follows it fits, loses only
//   as many of its oldest rows (at the width of that moment) as bring the total within the limit,
//   and an ended line is never kept as its line break alone;
// - the character, byte, line and row counts are those of the kept lines, the rows are the
//   greedy wrapping of each line and put it back together, and so do any rows asked for;
// - the rows and bytes it says it dropped are those that went, and character offsets and
//   positions map onto each other both ways;
// - written as the terminal writes it (appends in looks, tails replaced, line ends and the LF
//   that joins a CR), it holds the text those calls make, every line's looks cover its text, and
//   the last line looks as a plain reading of the calls has it;
// - the bytes that arrived, kept apart from the text, stay within their bound
//   (scrollback_limits.hpp), and add up to the count the arrivals keep; the ring's offset of each
//   line's start is the characters before it.

#include "fuzz_check.hpp"
#include "support/line_collector.hpp"
#include "text/cells.hpp"
#include "text/console_lines.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <glib.h>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantle::Attributes;
using vantle::AttrRun;
using vantle::Color;
using vantle::ConsoleLines;
using vantle::TextPos;

// Reads the input a byte at a time; past its end, zeros.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> data) : m_data(data) {}
    bool done() const { return m_at >= m_data.size(); }
    std::uint8_t byte() { return m_at < m_data.size() ? m_data[m_at++] : 0; }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_at = 0;
};

// What the pieces are made of: mostly ASCII, every kind of line break, and characters of every
// width (a tab, wide, combining, four bytes long, controls).
const std::string_view alphabet[] = {
    "a",          "b",    "c",      "d",      "e",      "f",      "g",      "h",
    "0",          "1",    " ",      ".",      "x",      "y",      "z",      "-",
    "\n",         "\r",   "\r\n",   "\n",     "\t",     "\u00e9", "\u65e5", "\u0301",
    "\U0001F600", "\x01", "\u0085", "\u2028", "\u00ff", "\u00ad", "\x1b",   "\u3000",
};

// The same without line breaks, for the text the terminal writes into a line.
const std::string_view in_line[] = {
    "a", "b", "c", "x", " ", "\t", "\u00e9", "\u65e5", "\u0301", "\U0001F600", "\x01", "\u00ad",
};

Attributes looks(std::uint8_t pick) {
    Attributes a;
    if (pick & 1)
        a.fg = Color::palette(pick % 16);
    if (pick & 2)
        a.bg = Color::rgb(pick, 0, 0);
    a.set(Attributes::bold, pick & 4);
    return pick % 5 == 0 ? Attributes{} : a;
}

// Whether a line's runs are none or cover its text, in order, none empty, neighbours unlike, and
// not one run in the default look.
bool runs_fit(std::span<const AttrRun> runs, std::size_t size) {
    return runs.empty() || (!(runs.size() == 1 && runs[0].attrs == Attributes{}) &&
                            vantle::test::runs_cover(runs, size));
}

// The last line's text is the end of the reference's, and its looks are those of that end.
void check_last_line(const ConsoleLines& lines, const vantle::test::Line& ref) {
    const std::uint64_t last = lines.first_line() + lines.line_count() - 1;
    const std::string_view text = lines.line_text(last);
    FUZZ_CHECK(std::string_view(ref.text).ends_with(text));
    const std::size_t cut = ref.text.size() - text.size();
    std::vector<AttrRun> expected;
    for (const AttrRun& r : ref.runs)
        if (r.start + r.length > cut) {
            const std::size_t start = std::max<std::size_t>(r.start, cut);
            vantle::append_run(expected, start - cut, r.start + r.length - start, r.attrs);
        }
    std::vector<AttrRun> got(lines.line_runs(last).begin(), lines.line_runs(last).end());
    if (got.empty() && !text.empty())
        got.push_back({0, static_cast<std::uint32_t>(text.size()), Attributes{}});
    FUZZ_CHECK(got == expected);
}

std::size_t chars_in(std::string_view s) {
    return static_cast<std::size_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

// A line as the rule sees it: its text and its line break.
struct Line {
    std::string_view text;
    std::string_view brk;
    std::size_t chars() const { return chars_in(text) + brk.size(); }
};

// LF, CR and CR LF each end a line; the last line is the one being written, perhaps empty.
std::vector<Line> split(std::string_view s) {
    std::vector<Line> lines;
    while (true) {
        const std::size_t cut = s.find_first_of("\r\n");
        if (cut == std::string_view::npos) {
            lines.push_back({s, {}});
            return lines;
        }
        const std::size_t len = s.compare(cut, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({s.substr(0, cut), s.substr(cut, len)});
        s.remove_prefix(cut + len);
    }
}

// Where each row of `text` starts, in characters, wrapped greedily at `columns`: a character
// goes to the next row when it would reach past the last column of a row that holds something.
std::vector<std::size_t> row_starts(std::string_view text, int columns) {
    std::vector<std::size_t> starts{0};
    int column = 0;
    std::size_t n = 0;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p), ++n) {
        const auto c = static_cast<std::uint32_t>(g_utf8_get_char(p));
        int w = vantle::cell_width(c, column);
        if (column + w > columns && column > 0) {
            starts.push_back(n);
            column = 0;
            w = vantle::cell_width(c, 0);
        }
        column += w;
    }
    return starts;
}

std::uint64_t rows_in(std::string_view s, int columns) {
    std::uint64_t rows = 0;
    for (const Line& l : split(s))
        rows += row_starts(l.text, columns).size();
    return rows;
}

std::size_t byte_of_char(std::string_view s, std::size_t n) {
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(s.data(), static_cast<glong>(n)) -
                                    s.data());
}

// What the rule keeps of `held` (what was kept, then what came), and what it gives up.
struct Kept {
    std::size_t bytes_gone = 0; // from the front of `held`
    std::size_t lines_gone = 0; // whole
    std::size_t bytes_cut = 0;  // of those, from the front of the first line kept
};

Kept keep(std::string_view held, const ConsoleLines::Limits& limits, int columns) {
    const std::vector<Line> lines = split(held);
    Kept kept;
    std::size_t i = 0;
    auto drop = [&] {
        kept.bytes_gone += lines[i].text.size() + lines[i].brk.size();
        ++kept.lines_gone;
        ++i;
    };
    while (lines.size() - i > static_cast<std::size_t>(limits.max_lines) + 1)
        drop();
    const auto max_chars = static_cast<std::size_t>(limits.max_chars);
    std::size_t chars = 0;
    for (std::size_t k = i; k < lines.size(); ++k)
        chars += lines[k].chars();
    while (chars > max_chars) {
        const Line& l = lines[i];
        const bool last = i + 1 == lines.size();
        if (last || (l.chars() > max_chars && chars - l.chars() < max_chars)) {
            // The first row start at or past what must go; all the text if none is.
            const std::size_t over = chars - max_chars;
            const std::size_t text_chars = chars_in(l.text);
            const auto starts = row_starts(l.text, columns);
            const auto it = std::lower_bound(starts.begin(), starts.end(), over);
            const std::size_t cut = it == starts.end() ? text_chars : *it;
            if (cut < text_chars || last) {
                kept.bytes_cut = byte_of_char(l.text, cut);
                kept.bytes_gone += kept.bytes_cut;
                return kept;
            }
        }
        chars -= l.chars();
        drop();
    }
    return kept;
}

// Picks the rows and offsets that are looked at closely, apart from the input, so that the input
// is the steps alone.
class Picker {
public:
    std::size_t below(std::size_t n) {
        m_x ^= m_x << 13;
        m_x ^= m_x >> 17;
        m_x ^= m_x << 5;
        return m_x % n;
    }

private:
    std::uint32_t m_x = 2463534242u;
};

// Everything the scrollback says about itself agrees with the text it gives.
void check_counts_and_rows(const ConsoleLines& lines, Picker& pick) {
    const std::string text = lines.text();
    FUZZ_CHECK(lines.byte_count() == text.size());
    FUZZ_CHECK(lines.char_count() == chars_in(text));
    const std::vector<Line> expected = split(text);
    FUZZ_CHECK(lines.line_count() == expected.size());
    FUZZ_CHECK(lines.begin() == (TextPos{lines.first_line(), 0}));
    FUZZ_CHECK(lines.end() ==
               (TextPos{lines.first_line() + expected.size() - 1, expected.back().text.size()}));

    // Each room's own counts: the arrivals' bytes kept apart are those of the lines that keep
    // theirs apart, and the ring's offset of each line's start is the characters before it.
    std::size_t apart = 0, offset = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::uint64_t number = lines.first_line() + k;
        if (!lines.raw_shown(number))
            apart += lines.raw(number).size();
        FUZZ_CHECK(lines.offset_of({number, 0}) == offset);
        offset += expected[k].chars();
    }
    FUZZ_CHECK(lines.raw_byte_count() == apart);

    const int columns = lines.columns();
    const auto all_rows = lines.rows(0, lines.row_count() + 3);
    FUZZ_CHECK(all_rows.size() == lines.row_count());
    std::size_t r = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::uint64_t number = lines.first_line() + k;
        const std::string_view line_text = lines.line_text(number);
        FUZZ_CHECK(line_text == expected[k].text);
        FUZZ_CHECK(runs_fit(lines.line_runs(number), line_text.size()));
        // The rows are the greedy wrapping, one after the other, to the end of the line.
        const auto starts = row_starts(line_text, columns);
        for (std::size_t s = 0; s < starts.size(); ++s, ++r) {
            FUZZ_CHECK(r < all_rows.size());
            const ConsoleLines::Row& row = all_rows[r];
            FUZZ_CHECK(row.line == number);
            FUZZ_CHECK(row.begin == byte_of_char(line_text, starts[s]));
            FUZZ_CHECK(row.end == (s + 1 < starts.size() ? byte_of_char(line_text, starts[s + 1])
                                                         : line_text.size()));
            FUZZ_CHECK(lines.row_of({number, row.begin}) == r);
        }
    }
    FUZZ_CHECK(r == all_rows.size());

    // Any window of rows is that part of all of them.
    const std::uint64_t first = pick.below(lines.row_count() + 2);
    const std::size_t count = pick.below(8);
    const auto some = lines.rows(first, count);
    FUZZ_CHECK(some.size() == std::min<std::uint64_t>(
                                  count, first < all_rows.size() ? all_rows.size() - first : 0));
    for (std::size_t k = 0; k < some.size(); ++k) {
        FUZZ_CHECK(some[k].line == all_rows[first + k].line);
        FUZZ_CHECK(some[k].begin == all_rows[first + k].begin);
        FUZZ_CHECK(some[k].end == all_rows[first + k].end);
    }
}

void check_offset(const ConsoleLines& lines, std::size_t offset) {
    const TextPos pos = lines.pos_at_offset(offset);
    FUZZ_CHECK(lines.offset_of(pos) == offset);
    FUZZ_CHECK(chars_in(lines.text(lines.begin(), pos)) == offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(std::span(data, size));
    Picker pick;
    ConsoleLines lines;
    auto limits_from = [&](Input& from) {
        const int max_lines = from.byte() % 32;
        const int high = from.byte();
        const int max_chars = (high << 8 | from.byte()) % 512;
        return ConsoleLines::Limits{.max_lines = max_lines, .max_chars = max_chars};
    };
    ConsoleLines::Limits limits = limits_from(in);
    lines.set_limits(limits);
    lines.set_columns(in.byte() % 40 + 1);

    std::string appended; // since the last clear
    // The line being written as a plain reading of the calls has it.
    vantle::test::LineCollector reference;
    vantle::test::Line& ref = reference.current;
    while (!in.done()) {
        const std::string held = lines.text();
        const std::uint64_t first = lines.first_line();
        const std::uint64_t rows = lines.row_count();
        // What it holds after a step that trims is the rule applied to `before`; when the bytes
        // kept apart were over their limit, more of the oldest lines may have gone, whole.
        auto check_trimmed = [&](const std::string& before, bool raw_over = false) {
            const Kept kept = keep(before, limits, lines.columns());
            const std::string_view rule = std::string_view(before).substr(kept.bytes_gone);
            const std::string text = lines.text();
            FUZZ_CHECK(rule.ends_with(text));
            const std::size_t extra = split(rule).size() - split(text).size();
            FUZZ_CHECK(raw_over || extra == 0);
            FUZZ_CHECK(extra == 0 ||
                       split(rule.substr(0, rule.size() - text.size())).size() == extra + 1);
            FUZZ_CHECK(lines.first_line() == first + kept.lines_gone + extra);
            FUZZ_CHECK(lines.take_cut_bytes() == (extra == 0 ? kept.bytes_cut : 0));
            FUZZ_CHECK(lines.take_dropped_rows() ==
                       rows_in(before, lines.columns()) - lines.row_count());
            FUZZ_CHECK(appended.ends_with(text));
            FUZZ_CHECK(lines.raw_byte_count() <= limits.arrived_bytes());
        };
        auto trim = [&] {
            const bool over = lines.raw_byte_count() > limits.arrived_bytes();
            lines.trim();
            return over;
        };
        const std::uint8_t op = in.byte();
        switch (op % 16) {
        case 0:
            lines.clear();
            appended.clear();
            ref = {};
            FUZZ_CHECK(lines.text().empty());
            FUZZ_CHECK(lines.first_line() == first + split(held).size());
            FUZZ_CHECK(lines.take_dropped_rows() == rows);
            FUZZ_CHECK(lines.take_cut_bytes() == 0);
            break;
        case 1: {
            const std::size_t raw_before = lines.raw_byte_count();
            limits = limits_from(in);
            lines.set_limits(limits);
            // A lower limit may put the bytes kept over it.
            check_trimmed(held, raw_before > limits.arrived_bytes());
            break;
        }
        case 2:
            // A new width wraps afresh and drops nothing.
            lines.set_columns(in.byte() % 40 + 1);
            FUZZ_CHECK(lines.text() == held);
            FUZZ_CHECK(lines.take_dropped_rows() == 0);
            FUZZ_CHECK(lines.take_cut_bytes() == 0);
            break;
        case 3: {
            // The terminal writes on in some look.
            std::string piece;
            for (std::size_t n = in.byte() % 16; n > 0 && !in.done(); --n)
                piece += in_line[in.byte() % std::size(in_line)];
            const Attributes attrs = looks(in.byte());
            lines.append(piece, attrs);
            if (!piece.empty())
                reference.append(piece, attrs);
            appended += piece;
            check_trimmed(held + piece, trim());
            break;
        }
        case 4: {
            // An edit: whole characters of the last line go, others take their place.
            const std::string_view last = lines.line_text(lines.end().line);
            const std::size_t chars = chars_in(last);
            const std::size_t drop =
                last.size() - byte_of_char(last, chars - in.byte() % (chars + 1));
            std::string piece;
            std::vector<AttrRun> runs;
            for (std::size_t n = in.byte() % 6; n > 0 && !in.done(); --n) {
                const std::string_view c = in_line[in.byte() % std::size(in_line)];
                vantle::append_run(runs, piece.size(), c.size(), looks(in.byte()));
                piece += c;
            }
            lines.replace_tail(drop, piece, runs);
            reference.replace_tail(drop, piece, runs);
            appended.resize(appended.size() - drop);
            appended += piece;
            check_trimmed(held.substr(0, held.size() - drop) + piece, trim());
            break;
        }
        case 5: {
            // A line ends, or the LF that follows a CR joins it, as the terminal tells them.
            const std::uint64_t last = lines.end().line;
            const bool joins = last > lines.first_line() && lines.line_text(last).empty() &&
                               lines.line_breaks(last - 1) == "\r";
            static const std::string_view ends[] = {"\n", "\r", "\r\n"};
            const std::string_view brk = ends[in.byte() % 3];
            if (joins && brk == "\n")
                lines.join_break();
            else
                lines.end_line(brk);
            ref = {};
            appended += brk;
            check_trimmed(held + std::string(brk), trim());
            break;
        }
        case 6: {
            // Bytes that arrived and show otherwise, perhaps as nothing at all.
            std::string bytes;
            for (std::size_t n = in.byte() % 64; n > 0 && !in.done(); --n)
                bytes.push_back(static_cast<char>(in.byte()));
            lines.arrive(bytes, false);
            if (in.byte() % 4 == 0)
                lines.went_quiet();
            check_trimmed(held, trim());
            break;
        }
        default: {
            std::string piece;
            for (std::size_t n = in.byte() % 64; n > 0 && !in.done(); --n)
                piece += alphabet[in.byte() % std::size(alphabet)];
            lines.append(piece);
            appended += piece;
            check_trimmed(held + piece);
            // The last line is what follows the last line break.
            std::string_view rest = piece;
            if (const std::size_t last_break = rest.find_last_of("\r\n");
                last_break != std::string_view::npos) {
                ref = {};
                rest.remove_prefix(last_break + 1);
            }
            if (!rest.empty())
                reference.append(rest, Attributes{});
            break;
        }
        }
        check_last_line(lines, ref);
        check_counts_and_rows(lines, pick);
        check_offset(lines, pick.below(lines.char_count() + 1));
    }
    for (std::size_t offset = 0; offset <= lines.char_count(); ++offset)
        check_offset(lines, offset);
    return 0;
}
