// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/find_ignoring_case.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle {
namespace {

// A match as the line it is on and its bytes there.
struct Found {
    std::uint64_t line;
    // A byte offset, not a character count: each é takes two bytes, so in "café CAFÉ" the first
    // match is [0, 5) and the second starts at 6, past the space.
    std::size_t from;
    std::size_t to;
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints readable
// ranges.
void PrintTo(const Found& f, std::ostream* os) {
    *os << "line " << f.line << " [" << f.from << ", " << f.to << ")";
}

struct Case {
    const char* name;
    std::string text;
    std::string needle;
    std::vector<Found> found;
};

const Case cases[] = {
    {"ascii in any case",
     "Error\nERROR and error\r\nfine",
     "error",
     {{0, 0, 5}, {1, 0, 5}, {1, 10, 15}}},
    {"an upper-case needle", "an error", "ERROR", {{0, 3, 8}}},
    {"beyond ascii", "caf\u00e9 CAF\u00c9\n\u00e9rror", "caf\u00c9", {{0, 0, 5}, {0, 6, 11}}},
    {"an ascii needle in a line that is not",
     "\u00e9 error \u65e5 Error",
     "error",
     {{0, 3, 8}, {0, 13, 18}}},
    {"matches do not overlap", "aaaa", "aa", {{0, 0, 2}, {0, 2, 4}}},
    {"nor cross a line break", "err\nor\r\nerr\ror", "error", {}},
    {"at the end of a line", "abc\r\nxbc", "bc", {{0, 1, 3}, {1, 1, 3}}},
    {"a needle longer than every line", "ab\nab", "abc", {}},
    {"an empty needle", "anything", "", {}},
};

TEST(FindIgnoringCase, FindsEveryMatchInOrder) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so line numbers start again from 0.
        ConsoleLines lines;
        lines.append(c.text);
        std::vector<Found> found;
        for (const TextRange& r : find_ignoring_case(lines, c.needle)) {
            // Checked here because Found keeps a single line number and would hide a match that
            // ran on to another line.
            EXPECT_EQ(r.from.line, r.to.line);
            found.push_back({r.from.line, r.from.byte, r.to.byte});
        }
        // Compares count and order too, so a missing, extra or misplaced match fails.
        EXPECT_EQ(found, c.found);
    }
}

// Lines dropped from the front keep their numbers: a match names the line it is on now.
TEST(FindIgnoringCase, NamesLinesByTheirNumberAfterDrops) {
    ConsoleLines lines;
    lines.set_limits({.max_lines = 2, .max_chars = 1000});
    lines.append("one needle\ntwo\nthree needle\nfour");
    const auto found = find_ignoring_case(lines, "NEEDLE");
    ASSERT_EQ(found.size(), 1u);
    // "three " takes six bytes, so the match starts at byte 6.
    EXPECT_EQ(found[0].from, (TextPos{2, 6}));
    EXPECT_EQ(lines.text(found[0].from, found[0].to), "needle");
}

} // namespace
} // namespace vantle
