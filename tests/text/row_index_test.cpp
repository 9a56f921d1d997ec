// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cells.hpp"
#include "text/row_index.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <glib.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace vantle {
namespace {

// Lines of text kept beside the index, as the scrollback keeps them.
class Texts : public LineShapes {
public:
    Texts() = default;
    Texts(std::vector<std::string> t, std::vector<bool> d)
        : text(std::move(t)), dump(std::move(d)) {}
    std::vector<std::string> text;
    std::vector<bool> dump;
    LineShape shape(std::size_t i) const override {
        const std::string& t = text[i];
        LineShape s{t, utf8::count_chars(t), true, true, dump[i]};
        for (const char* p = t.data(); p < t.data() + t.size(); p = g_utf8_next_char(p)) {
            const char32_t c = g_utf8_get_char(p);
            s.ascii = s.ascii && c < 0x80;
            s.uniform = s.uniform && c != '\t' && cell_width(c) == 1;
        }
        return s;
    }
};

// Where the rows of `text` start, in bytes, found on their own: a character goes to the next row
// when it would reach past the last column of a row that holds something, and a dump's LF ends
// a row.
std::vector<std::size_t> row_starts(std::string_view text, int columns, bool dump) {
    std::vector<std::size_t> starts{0};
    int column = 0;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        const std::size_t at = static_cast<std::size_t>(p - text.data());
        if (dump && *p == '\n') {
            starts.push_back(at + 1);
            column = 0;
            continue;
        }
        const char32_t c = g_utf8_get_char(p);
        int w = cell_width(c, static_cast<std::uint64_t>(column));
        if (column + w > columns && column > 0) {
            starts.push_back(at);
            column = 0;
            w = cell_width(c, 0);
        }
        column += w;
    }
    return starts;
}

// Every row the index gives, every row of a window, the row of every byte and the characters
// before every byte are those found on their own.
void expect_rows_as_found(const RowIndex& index, const Texts& texts, int columns) {
    std::vector<RowIndex::Row> expected;
    for (std::size_t i = 0; i < texts.text.size(); ++i) {
        const std::string& t = texts.text[i];
        const auto starts = row_starts(t, columns, texts.dump[i]);
        for (std::size_t r = 0; r < starts.size(); ++r) {
            std::size_t end = r + 1 < starts.size() ? starts[r + 1] : t.size();
            if (texts.dump[i] && end > starts[r] && t[end - 1] == '\n')
                --end;
            expected.push_back(
                {i, starts[r], end, starts[r] == 0 || (texts.dump[i] && t[starts[r] - 1] == '\n')});
        }
    }
    ASSERT_EQ(index.row_count(), expected.size());
    for (std::uint64_t first = 0; first <= expected.size(); ++first) {
        const auto rows = index.rows(first, 3);
        ASSERT_EQ(rows.size(), std::min<std::size_t>(3, expected.size() - first));
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const RowIndex::Row& want = expected[first + k];
            EXPECT_EQ(rows[k].line, want.line) << "row " << first + k;
            EXPECT_EQ(rows[k].begin, want.begin) << "row " << first + k;
            EXPECT_EQ(rows[k].end, want.end) << "row " << first + k;
            EXPECT_EQ(rows[k].head, want.head) << "row " << first + k;
        }
    }
    std::uint64_t row = 0;
    for (std::size_t i = 0; i < texts.text.size(); ++i) {
        const std::string& t = texts.text[i];
        EXPECT_EQ(index.rows_before(i), row);
        for (std::size_t b = 0; b <= t.size(); b += b < t.size() ? utf8::length(t[b]) : 1) {
            while (row + 1 < expected.size() && expected[row + 1].line == i &&
                   expected[row + 1].begin <= b && b < t.size())
                ++row;
            EXPECT_EQ(index.row_of(i, b), row) << "line " << i << " byte " << b;
            const std::size_t chars = utf8::count_chars(std::string_view(t).substr(0, b));
            EXPECT_EQ(index.chars_before(i, b), chars) << "line " << i << " byte " << b;
            EXPECT_EQ(index.byte_of_char(i, chars), b) << "line " << i << " char " << chars;
        }
        row = index.rows_before(i) + index.rows_of(i);
    }
}

const std::string wide = "\u65e5";      // two cells
const std::string accent = "\u00e9";    // one cell, two bytes
const std::string combining = "\u0301"; // none

struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool dump = false;
};

const Case cases[] = {
    {"ascii", {"", "abcdefgh", "abcdefghijklmnopqrstuvw", "abc"}},
    {"one cell, several bytes", {accent + accent + accent + accent + accent + accent + accent}},
    {"a wide character that does not fit goes on", {"abcd" + wide + "e" + wide + wide + wide}},
    {"wide characters only", {wide + wide + wide + wide + wide}},
    {"combining marks take no cell", {"e" + combining + "eeee" + combining + "e" + combining}},
    {"tabs to the next stop", {"a\tb\tcdefghij\tk", "\t\t\t"}},
    {"controls and boxes", {"\x01\x02\u0085\u00ad\u2028xyz"}},
    {"a dump's LFs are row breaks", {"0123\n45\n6789abcdef", "ab"}, true},
    {"long runs of each kind between tabs and wide characters",
     {"a\tbcdefghijklmnopqrstuvwxyz0123456789" + accent + accent + accent + accent + accent +
          accent + accent + accent + accent + "ABCDEFGHIJ" + wide + "klmnopqrstuvwx" + accent +
          "y" + accent + "z" + accent + "0123456789abcdefghij\t" + accent + "x" + combining +
          "abcdefghijklmnopq",
      "abcdefghijklmnopqrstuvwxyz" + wide}},
};

class RowIndexCase : public ::testing::TestWithParam<Case> {};

TEST_P(RowIndexCase, RowsAsFoundOnTheirOwnAtEveryWidth) {
    const Case& c = GetParam();
    for (const int columns : {1, 2, 3, 5, 8, 13, 21}) {
        SCOPED_TRACE(columns);
        // As in the scrollback, there is always a line, perhaps empty.
        Texts texts({""}, {c.dump});
        RowIndex index(texts);
        index.set_columns(columns);
        // The lines come as the terminal writes them: each grows, then ends.
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (i > 0) {
                index.push_back();
                texts.text.push_back("");
                texts.dump.push_back(c.dump);
            }
            for (std::size_t b = 0; b < c.lines[i].size();) {
                const std::size_t n = utf8::length(c.lines[i][b]);
                texts.text[i] += c.lines[i].substr(b, n);
                index.changed(i);
                b += n;
            }
        }
        expect_rows_as_found(index, texts, columns);
        // And wrapped afresh at another width, and back.
        index.set_columns(columns + 3);
        expect_rows_as_found(index, texts, columns + 3);
        index.set_columns(columns);
        expect_rows_as_found(index, texts, columns);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, RowIndexCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The line being written changes from a byte on: the rows before it stay, the rest are found
// again, also where a character that made a row start is gone.
TEST(RowIndex, AnEditWrapsAgainFromWhereItChanged) {
    Texts texts{{"ab\tcdefgh" + wide + "ij"}, {false}};
    RowIndex index(texts);
    index.set_columns(7);
    index.changed(0);
    expect_rows_as_found(index, texts, 7);
    const std::vector<std::pair<std::size_t, std::string>> edits = {
        {2, "xy" + wide + wide}, {0, "\t\t"}, {3, accent + "e" + combining}, {1, ""}};
    for (const auto& [keep, with] : edits) {
        texts.text[0] = texts.text[0].substr(0, keep) + with;
        index.changed(0, keep);
        expect_rows_as_found(index, texts, 7);
    }
}

// A line asked for its rows while it is written, then written on: the rows found as far as its
// end are found on from there, and so is a row that starts where its text ended.
TEST(RowIndex, ALineWrittenOnAfterItsRowsWereAskedFor) {
    for (const std::string& c : {accent, wide, std::string("a"), "a" + combining}) {
        Texts texts({""}, {false});
        RowIndex index(texts);
        index.set_columns(4);
        for (int i = 0; i < 13; ++i) {
            texts.text[0] += c;
            index.changed(0);
            expect_rows_as_found(index, texts, 4);
        }
    }
}

// Lines of every kind of character mixed at random, runs of ASCII long and short among them,
// written in pieces of any size at any width: the rows are those found on their own.
TEST(RowIndex, RandomLinesWrittenInPieces) {
    const std::vector<std::string> alphabet = {"a",      "bcdefgh", "ijklmnopqrstuvwxyz012",
                                               "\t",     accent,    accent + accent + accent,
                                               wide,     combining, "\x01",
                                               "\u0085", "\u00ff",  " "};
    std::mt19937 rng(2027);
    for (int trial = 0; trial < 300; ++trial) {
        const int columns = 1 + static_cast<int>(rng() % 40);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << columns << " columns");
        Texts texts({""}, {false});
        RowIndex index(texts);
        index.set_columns(columns);
        std::string line;
        for (std::size_t n = rng() % 40; n > 0; --n)
            line += alphabet[rng() % alphabet.size()];
        for (std::size_t at = 0; at < line.size();) {
            std::size_t n = std::min<std::size_t>(1 + rng() % 24, line.size() - at);
            while (at + n < line.size() && utf8::is_continuation(line[at + n]))
                ++n;
            texts.text[0] += line.substr(at, n);
            index.changed(0);
            at += n;
        }
        expect_rows_as_found(index, texts, columns);
    }
}

// The count of one-cell characters a word at a time agrees with looking at each character's lead,
// for words cut anywhere out of text with every character up to U+07FF and some beyond.
TEST(RowIndex, OneCellCharactersCountedAWordAtATime) {
    std::vector<char32_t> chars;
    for (char32_t c = 1; c < 0x800; ++c)
        chars.push_back(c);
    for (const char32_t c : {0x20ACu, 0x65E5u, 0x1F600u, 0xFFFDu})
        chars.push_back(c);
    std::mt19937 rng(8);
    std::shuffle(chars.begin(), chars.end(), rng);
    std::string text;
    for (const char32_t c : chars)
        utf8::append(text, c);
    for (std::size_t at = 0; at + 8 <= text.size(); ++at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        int expected = 0;
        for (std::size_t k = at; k < at + 8 && expected >= 0; ++k) {
            if (utf8::is_lead(text[k]))
                expected =
                    one_cell_length(static_cast<unsigned char>(text[k])) == 0 ? -1 : expected + 1;
        }
        ASSERT_EQ(one_cell_chars(word), expected) << "at " << at;
    }
}

// The rows before a line are a running total: lines going from the front, rows cut from the
// first line and a line before the last changing leave every row where it is.
TEST(RowIndex, RunningTotalsAsLinesComeAndGo) {
    Texts texts({""}, {false});
    RowIndex index(texts);
    index.set_columns(4);
    for (std::size_t i = 0; i < 30; ++i) {
        if (i > 0) {
            index.push_back();
            texts.text.emplace_back();
            texts.dump.push_back(false);
        }
        texts.text[i] = std::string(i % 9, 'a') + (i % 3 == 0 ? wide + accent : "");
        index.changed(i);
    }
    expect_rows_as_found(index, texts, 4);
    for (int i = 0; i < 5; ++i) {
        index.pop_front();
        texts.text.erase(texts.text.begin());
        texts.dump.erase(texts.dump.begin());
    }
    expect_rows_as_found(index, texts, 4);
    // The first line loses its first whole row.
    texts.text[0] = std::string(9, 'b') + wide;
    index.changed(0, 0);
    const auto [bytes, chars] = index.row_boundary_after(1);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(chars, 4u);
    texts.text[0].erase(0, bytes);
    index.cut_front(bytes, chars);
    expect_rows_as_found(index, texts, 4);
    // A line in the middle shows anew.
    texts.text[7] = wide + wide + wide + "x";
    index.changed(7, 0);
    expect_rows_as_found(index, texts, 4);
}

// A frame anywhere in a very long line of one-cell characters of two bytes each finds its rows
// without walking the line: the row starts are found once, then looked up.
TEST(RowIndex, ALongLineFindsItsRowsOnce) {
    Texts texts{{std::string()}, {false}};
    for (int i = 0; i < 100000; ++i)
        texts.text[0] += accent;
    RowIndex index(texts);
    index.set_columns(80);
    index.changed(0);
    EXPECT_EQ(index.row_count(), 1250u);
    const auto middle = index.rows(625, 2);
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_EQ(middle[0].begin, 625u * 80 * 2);
    EXPECT_EQ(middle[1].begin, 626u * 80 * 2);
    EXPECT_EQ(index.row_of(0, 625u * 160 + 2), 625u);
    EXPECT_EQ(index.chars_before(0, 625u * 160 + 2), 625u * 80 + 1);
    EXPECT_EQ(index.byte_of_char(0, 99999), 199998u);
}

} // namespace
} // namespace vantle
