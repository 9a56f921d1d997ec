// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/line_collector.hpp"
#include "text/cells.hpp"
#include "text/console_lines.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vantle {
namespace {

// Texts with every kind of line break, tabs, wide and combining characters, controls and runs
// far longer than a row.
const std::vector<std::string> texts = {
    "abc\r\ndef\rghi\n\njkl\r",
    "tab\there\tand\tthere\n\t\tx",
    "wide \u65e5\u672c\u8a9e and combining e\u0301 \u00e9\n",
    std::string(20, 'D') + "DEADBEEF" + std::string(30, 'x'),
    "caf\u00e9 \u00ff\x01\x1b[0m\x7f\u0085\u2028end",
};

// Each character boundary of `s`.
std::vector<std::size_t> boundaries(const std::string& s) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            out.push_back(i);
    return out;
}

// The rows put every line back together, none wider than the columns (unless one character is).
void expect_rows_cover(const ConsoleLines& lines) {
    const auto rows = lines.rows(0, lines.row_count() + 5);
    ASSERT_EQ(rows.size(), lines.row_count());
    std::map<std::uint64_t, std::string> rebuilt;
    for (const ConsoleLines::Row& row : rows) {
        const std::string_view text = lines.line_text(row.line);
        ASSERT_LE(row.begin, row.end);
        EXPECT_EQ(rebuilt[row.line].size(), row.begin) << "row starts where the last ended";
        rebuilt[row.line] += text.substr(row.begin, row.end - row.begin);
        int cells = 0, chars = 0;
        for (const char* p = text.data() + row.begin; p < text.data() + row.end;
             p = g_utf8_next_char(p), ++chars)
            cells += cell_width(g_utf8_get_char(p), cells);
        EXPECT_TRUE(cells <= lines.columns() || chars == 1) << cells << " cells in a row";
        EXPECT_EQ(lines.row_of({row.line, row.begin}), &row - rows.data());
    }
    for (std::uint64_t n = lines.first_line(); n < lines.first_line() + lines.line_count(); ++n)
        EXPECT_EQ(rebuilt[n], lines.line_text(n));
}

TEST(ConsoleLines, KeepsTheTextAndWrapsItWhereverItIsCut) {
    for (const std::string& text : texts)
        for (int columns : {1, 3, 8, 80}) {
            SCOPED_TRACE(text + " in " + std::to_string(columns) + " columns");
            for (std::size_t cut : boundaries(text)) {
                ConsoleLines lines;
                lines.set_columns(columns);
                lines.append(text.substr(0, cut));
                lines.append(text.substr(cut));
                ASSERT_EQ(lines.text(), text) << "cut at " << cut;
                EXPECT_EQ(lines.char_count(), g_utf8_strlen(text.data(), -1));
                expect_rows_cover(lines);
            }
            ConsoleLines one_by_one;
            one_by_one.set_columns(columns);
            const auto b = boundaries(text);
            for (std::size_t i = 0; i + 1 < b.size(); ++i)
                one_by_one.append(text.substr(b[i], b[i + 1] - b[i]));
            EXPECT_EQ(one_by_one.text(), text);
            expect_rows_cover(one_by_one);
            one_by_one.set_columns(columns + 5); // a wider window wraps it afresh
            expect_rows_cover(one_by_one);
        }
}

// The line being written, appended to and its tail replaced, as the terminal writes it: its rows
// are those of its text written at once, whether they are asked for after each step, after the
// first (so that later edits change rows already found) or only at the end.
TEST(ConsoleLines, TheLineBeingWrittenWrapsAsItsTextWhateverItsEdits) {
    struct Step {
        std::size_t drop; // npos: an append
        std::string text;
    };
    constexpr std::size_t append = std::string::npos;
    const std::vector<std::vector<Step>> edits = {
        {{append, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac"},
         {6, "ab"},
         {append, "\t\xe8\xaa\x9ex"}},
        {{append, "abcdefgh"}, {append, "\xe6\x97\xa5\t"}, {10, "\xe8\xaa\x9e"}, {append, "yz"}},
        {{append, "a\tb\xe6\x97\xa5\xe6\x9c\xac"}, {append, "cd"}, {1, ""}, {7, "\t"}},
    };
    const auto rows_of = [](const ConsoleLines& lines) {
        std::vector<std::tuple<std::uint64_t, std::size_t, std::size_t, bool>> out;
        for (const ConsoleLines::Row& r : lines.rows(0, lines.row_count() + 5))
            out.emplace_back(r.line, r.begin, r.end, r.head);
        return out;
    };
    for (const std::vector<Step>& steps : edits)
        for (int columns : {1, 3, 5})
            for (const std::size_t asked_until : {std::size_t{0}, std::size_t{1}, steps.size()}) {
                ConsoleLines lines;
                lines.set_columns(columns);
                for (std::size_t k = 0; k < steps.size(); ++k) {
                    if (steps[k].drop == append)
                        lines.append(steps[k].text, Attributes{});
                    else
                        lines.replace_tail(steps[k].drop, steps[k].text, {});
                    if (k < asked_until)
                        (void)lines.rows(0, 100);
                }
                ConsoleLines at_once;
                at_once.set_columns(columns);
                at_once.append(lines.line_text(0));
                SCOPED_TRACE(std::string(lines.line_text(0)) + " in " + std::to_string(columns) +
                             " columns, rows asked after the first " + std::to_string(asked_until) +
                             " steps");
                EXPECT_EQ(rows_of(lines), rows_of(at_once));
                expect_rows_cover(lines);
            }
}

TEST(ConsoleLines, OffsetsCountCharacters) {
    ConsoleLines lines;
    lines.append(texts[2] + texts[0]);
    const std::string all = lines.text();
    for (std::size_t offset = 0; offset <= lines.char_count(); ++offset) {
        const TextPos pos = lines.pos_at_offset(offset);
        EXPECT_EQ(lines.offset_of(pos), offset);
        const std::string before = lines.text(lines.begin(), pos);
        EXPECT_EQ(g_utf8_strlen(before.data(), static_cast<gssize>(before.size())),
                  static_cast<glong>(offset));
    }
}

// Lines that go before anything asked where the lines after them start: the offsets still count
// from the first character kept.
TEST(ConsoleLines, OffsetsCountFromTheFirstKeptAfterLinesGoUnasked) {
    ConsoleLines lines;
    lines.set_limits({.max_lines = 2, .max_chars = 1000});
    for (const char* piece : {"one\n", "two\n", "three\n", "four"})
        lines.append(piece);
    ASSERT_EQ(lines.text(), "two\nthree\nfour");
    EXPECT_EQ(lines.offset_of(lines.begin()), 0u);
    EXPECT_EQ(lines.offset_of({lines.first_line() + 2, 0}), 10u);
    EXPECT_EQ(lines.pos_at_offset(10), (TextPos{lines.first_line() + 2, 0}));
}

TEST(ConsoleLines, DropsTheOldestPastTheLimits) {
    ConsoleLines lines;
    lines.set_limits({.max_lines = 3, .max_chars = 1000});
    lines.set_columns(4);
    lines.append("one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(lines.text(), "two\nthree\nfour\nfive"); // three whole lines and the one arriving
    EXPECT_EQ(lines.take_dropped_rows(), 1u);
    expect_rows_cover(lines);

    // One line longer than the scrollback keeps its newest characters.
    lines.set_limits({.max_lines = 3, .max_chars = 10});
    lines.append("\n\u00e9" + std::string(20, 'z') + "\u00e9");
    EXPECT_EQ(lines.text(), std::string(9, 'z') + "\u00e9");
    expect_rows_cover(lines);

    // Rows of wide characters and tabs: whole rows go, the rest keeps its wrapping.
    std::string mixed;
    for (int i = 0; i < 50; ++i)
        mixed += i % 3 ? "\u65e5" : "a\t";
    lines.set_limits({.max_lines = 3, .max_chars = 40});
    for (std::size_t cut : boundaries(mixed))
        if (cut % 3 == 0) {
            lines.clear();
            lines.append(mixed.substr(0, cut));
            lines.append(mixed.substr(cut));
            EXPECT_LE(lines.char_count(), 40u);
            EXPECT_GT(lines.char_count(), 36u);
            EXPECT_TRUE(mixed.ends_with(lines.text()));
            expect_rows_cover(lines);
        }
}

// Past the character limit whole lines go from the front; only a line that alone is longer than
// the scrollback loses rows from its front, and never all of its text.
TEST(ConsoleLines, CutsRowsOnlyFromALineAloneOverTheLimit) {
    const std::string y200(200, 'y');
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
        bool same_when_cut; // rows cut from a growing line depend on when it went over
    };
    const Case cases[] = {
        {"a short line before a long one goes whole", "short line\n" + std::string(95, 'x'),
         std::string(95, 'x'), true},
        {"two lines that fit alone", std::string(60, 'a') + "\n" + std::string(60, 'b'),
         std::string(60, 'b'), true},
        {"a line alone over the limit keeps its newest rows", y200 + "\nz",
         std::string(40, 'y') + "\nz", false},
        {"a line over the limit followed by a full scrollback goes whole",
         y200 + "\n" + std::string(99, 'z') + "\n", std::string(99, 'z') + "\n", true},
        {"a line that would keep only its line break goes whole",
         y200 + "\n" + std::string(98, 'z') + "\n", std::string(98, 'z') + "\n", true},
    };
    auto make = [](ConsoleLines& lines) {
        lines.set_limits({.max_lines = 100, .max_chars = 100});
        lines.set_columns(80);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleLines whole;
        make(whole);
        whole.append(c.text);
        EXPECT_EQ(whole.text(), c.kept);
        expect_rows_cover(whole);
        if (!c.same_when_cut)
            continue;
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            ConsoleLines lines;
            make(lines);
            lines.append(c.text.substr(0, cut));
            lines.append(c.text.substr(cut));
            ASSERT_EQ(lines.text(), c.kept) << "cut at " << cut;
        }
        ConsoleLines one_by_one;
        make(one_by_one);
        for (char ch : c.text)
            one_by_one.append(std::string_view(&ch, 1));
        EXPECT_EQ(one_by_one.text(), c.kept);
        expect_rows_cover(one_by_one);
    }
}

// What the terminal tells a sink, as one step.
struct Call {
    enum Kind { append, replace, end, join } kind;
    std::string text = {};
    Attributes attrs = {};
    std::size_t drop = 0;
    std::vector<AttrRun> runs = {};
};

Attributes fg(std::uint8_t index) {
    Attributes a;
    a.fg = Color::palette(index);
    return a;
}

void apply(TextLineSink& sink, const Call& call) {
    switch (call.kind) {
    case Call::append:
        sink.append(call.text, call.attrs);
        break;
    case Call::replace: {
        std::vector<AttrRun> runs = call.runs;
        if (runs.empty() && !call.text.empty())
            runs.push_back({0, static_cast<std::uint32_t>(call.text.size()), Attributes{}});
        sink.replace_tail(call.drop, call.text, runs);
        break;
    }
    case Call::end:
        sink.end_line(call.text);
        break;
    case Call::join:
        sink.join_break();
        break;
    }
}

// The lines as a plain reading of the calls has them: runs in the default look count as none.
void expect_lines_as(const ConsoleLines& lines, const test::LineCollector& reference) {
    std::vector<test::Line> all = reference.lines;
    all.push_back(reference.current);
    ASSERT_EQ(lines.line_count(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint64_t n = lines.first_line() + i;
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(lines.line_text(n), all[i].text);
        EXPECT_EQ(lines.line_breaks(n), all[i].breaks);
        std::vector<AttrRun> runs(lines.line_runs(n).begin(), lines.line_runs(n).end());
        if (runs.empty() && !all[i].text.empty())
            runs.push_back({0, static_cast<std::uint32_t>(all[i].text.size()), Attributes{}});
        EXPECT_EQ(runs, all[i].runs);
    }
    std::string text;
    for (const test::Line& l : all)
        text += l.text + l.breaks;
    EXPECT_EQ(lines.text(), text);
    EXPECT_EQ(lines.byte_count(), text.size());
    EXPECT_EQ(lines.char_count(), static_cast<std::size_t>(g_utf8_strlen(text.data(), -1)));
}

// The last line rewritten as a terminal rewrites it: the counts, the rows and the looks stay
// those of the text it holds, at every width, after every call.
TEST(ConsoleLines, CountsAndRowsStayRightThroughReplacements) {
    const Attributes red = fg(1), green = fg(2);
    const std::string wide = "\u65e5\u672c\u8a9e";
    const std::vector<std::vector<Call>> cases = {
        // Edits of a plain line, growing and shrinking it.
        {{Call::append, "hello world"},
         {Call::replace, "W", {}, 5},
         {Call::replace, "", {}, 3},
         {Call::replace, "orld and more", {}, 0},
         {Call::end, "\r\n"}},
        // Looks coming and going: a red run in a plain line, then all plain again.
        {{Call::append, "abc"},
         {Call::append, "def", red},
         {Call::replace, "XY", {}, 2, {{0, 2, green}}},
         {Call::replace, "ef", {}, 3, {{0, 2, Attributes{}}}},
         {Call::append, "g"},
         {Call::end, "\n"},
         {Call::append, "next", red}},
        // Wide characters, tabs and combining marks replaced by one-cell ones and back.
        {{Call::append, "a\tb" + wide + "e\u0301" + std::string(30, 'x')},
         {Call::replace, "plain", {}, 33},
         {Call::replace, wide + "\t" + wide, {}, 2},
         {Call::replace, "", {}, 34},
         {Call::append, std::string(25, 'y')}},
        // A CR that ended a line, and the LF that joins it.
        {{Call::append, "ab", red}, {Call::end, "\r"}, {Call::join}, {Call::append, "c"}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c)
        for (int columns : {1, 4, 7, 80}) {
            SCOPED_TRACE("case " + std::to_string(c) + " in " + std::to_string(columns) +
                         " columns");
            ConsoleLines lines;
            lines.set_columns(columns);
            test::LineCollector reference;
            for (const Call& call : cases[c]) {
                apply(lines, call);
                apply(reference, call);
                expect_lines_as(lines, reference);
                expect_rows_cover(lines);
            }
            EXPECT_EQ(reference.broken_rules, std::vector<std::string>{});
            lines.set_columns(columns + 3);
            expect_rows_cover(lines);
        }
}

// A line alone over the limit loses its oldest rows, and its looks go with them.
TEST(ConsoleLines, ALineCutAtItsFrontKeepsTheLooksOfWhatIsLeft) {
    ConsoleLines lines;
    lines.set_limits({.max_lines = 10, .max_chars = 20});
    lines.set_columns(10);
    lines.append(std::string(15, 'a'), Attributes{});
    lines.append(std::string(15, 'b'), fg(1));
    lines.trim();
    EXPECT_EQ(lines.line_text(0), std::string(5, 'a') + std::string(15, 'b'));
    EXPECT_EQ(std::vector<AttrRun>(lines.line_runs(0).begin(), lines.line_runs(0).end()),
              (std::vector<AttrRun>{{0, 5, Attributes{}}, {5, 15, fg(1)}}));
    // Whole rows of ten go.
    lines.append(std::string(5, 'c'), fg(1));
    lines.trim();
    EXPECT_EQ(lines.line_text(0), std::string(10, 'b') + std::string(5, 'c'));
    EXPECT_EQ(std::vector<AttrRun>(lines.line_runs(0).begin(), lines.line_runs(0).end()),
              (std::vector<AttrRun>{{0, 15, fg(1)}}));
    expect_rows_cover(lines);
}

// Each line keeps what arrived for it: the bytes, the time of the first, the looks when it
// started, where the device's line break began and what it was.
TEST(ConsoleLines, KeepsWhatArrivedBesideWhatShows) {
    const Attributes red = fg(1);
    ConsoleLines lines;
    lines.set_arrival(1000, Attributes{}, 0);
    lines.arrive("\x1b[31mab", false);
    lines.append("ab", red);
    lines.arrive("\r", true);
    lines.end_line("\r");
    lines.set_arrival(2000, red, 0);
    lines.arrive("\x1b[0m\n", false);
    lines.join_break();
    lines.set_arrival(3000, Attributes{}, 0);
    lines.arrive("plain\n", true);
    lines.append("plain", Attributes{});
    lines.end_line("\n");
    lines.set_arrival(4000, Attributes{}, 0);
    lines.arrive("x\b", false);
    lines.append("x", Attributes{});
    lines.went_quiet();
    lines.arrive("y", false);
    lines.replace_tail(1, "y", std::vector<AttrRun>{{0, 1, Attributes{}}});

    EXPECT_EQ(lines.text(), "ab\r\nplain\ny");
    EXPECT_EQ(lines.raw(0), "\x1b[31mab\r\x1b[0m\n");
    EXPECT_EQ(lines.raw_body_end(0), 7u);
    EXPECT_EQ(lines.device_breaks(0), "\r\n");
    EXPECT_EQ(lines.arrival_time(0), 1000);
    EXPECT_EQ(lines.start_attrs(0), Attributes{});
    EXPECT_EQ(lines.raw(1), "plain\n");
    EXPECT_EQ(lines.raw_body_end(1), 5u);
    EXPECT_EQ(lines.arrival_time(1), 3000) << "the time of its first byte, not of the join";
    EXPECT_EQ(lines.raw(2), "x\by");
    EXPECT_EQ(lines.raw_body_end(2), 3u);
    EXPECT_EQ(lines.arrival_time(2), 4000);
    EXPECT_EQ(
        std::vector<Arrivals::Quiet>(lines.quiet_points(2).begin(), lines.quiet_points(2).end()),
        std::vector<Arrivals::Quiet>{2});
    // A plain line shows what arrived and keeps it once.
    EXPECT_EQ(lines.raw_byte_count(), lines.raw(0).size() + lines.raw(2).size());

    // Shown anew, another way: the counts follow, what arrived stays.
    lines.reshow(0, "\x1b[31mab\r\x1b[0m", {}, "\n");
    lines.reshow(2, "x\by", {}, "");
    EXPECT_EQ(lines.text(), "\x1b[31mab\r\x1b[0m\nplain\nx\by");
    EXPECT_EQ(lines.char_count(), lines.text().size());
    expect_rows_cover(lines);
    EXPECT_EQ(lines.raw(0), "\x1b[31mab\r\x1b[0m\n");
    EXPECT_EQ(lines.raw(2), "x\by");
    EXPECT_EQ(lines.raw_byte_count(), 0u) << "every line shows what arrived now";
    EXPECT_EQ(lines.device_breaks(0), "\r\n");
    lines.reshow(0, "ab", std::vector<AttrRun>{{0, 2, red}}, "\r\n");
    EXPECT_EQ(lines.raw(0), "\x1b[31mab\r\x1b[0m\n");
    EXPECT_EQ(lines.raw_byte_count(), lines.raw(0).size());
}

// Shown with its control characters, a CR that ended a line and the LF that joins it with
// something between show that something after the CR, on the line the LF ends.
TEST(ConsoleLines, AJoinThroughTextShowsTheCrAsACharacter) {
    ConsoleLines lines;
    lines.set_columns(4);
    lines.arrive("ab\r", true);
    lines.append("ab", Attributes{});
    lines.end_line("\r");
    lines.arrive("\x1b[0m\n", true);
    lines.append("\x1b[0m", Attributes{});
    lines.join_break_as_text();
    lines.arrive("c", true);
    lines.append("c", Attributes{});
    EXPECT_EQ(lines.text(), "ab\r\x1b[0m\nc");
    EXPECT_EQ(lines.line_count(), 2u);
    EXPECT_EQ(lines.line_text(0), "ab\r\x1b[0m");
    EXPECT_EQ(lines.device_breaks(0), "\r\n");
    EXPECT_EQ(lines.raw(0), "ab\r\x1b[0m\n");
    EXPECT_EQ(lines.raw_body_end(0), 2u) << "the device's line break began at the CR";
    EXPECT_EQ(lines.char_count(), lines.text().size());
    expect_rows_cover(lines);
}

// The bytes kept apart are held to twice the character limit: the line being written keeps its
// newest, the oldest lines go whole.
TEST(ConsoleLines, TheBytesKeptApartStayWithinTheirLimit) {
    ConsoleLines lines;
    lines.set_limits({.max_lines = 1000, .max_chars = 100});
    const std::size_t apart = lines.limits().arrived_bytes();
    const std::size_t written = lines.limits().written_line_bytes();
    EXPECT_EQ(apart, 400u) << "four bytes for each character";
    EXPECT_EQ(written, 50u);
    // Edits and no text: what shows stays short, what arrived grows.
    for (int i = 0; i < 100; ++i) {
        lines.arrive("\b\b-" + std::to_string(i % 10), false);
        lines.trim();
        EXPECT_LE(lines.raw_byte_count(), apart);
        EXPECT_LE(lines.raw(lines.first_line()).size(), written);
    }
    EXPECT_TRUE(lines.raw_cut(lines.first_line()));
    EXPECT_TRUE(lines.raw(lines.first_line()).ends_with("\b\b-9"));
    lines.end_line("\n");

    for (int i = 0; i < 20; ++i) {
        lines.arrive(std::string(30, '\b') + "\n", false);
        lines.end_line("\n");
        lines.trim();
        EXPECT_LE(lines.raw_byte_count(), apart);
    }
    EXPECT_EQ(lines.raw_byte_count(), 31u * (apart / 31)) << "the newest lines whose bytes fit";
    EXPECT_FALSE(lines.raw_cut(lines.first_line()));
}

} // namespace
} // namespace vantle
