// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/line_collector.hpp"
#include "text/line_ring.hpp"
#include "text/utf8.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle {
namespace {

// The counts the ring keeps, and the offset of every line, are those of its lines counted here.
void expect_counts(const LineRing& ring) {
    std::size_t chars = 0, bytes = 0, counted = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const LineRing::Line& l = ring[i];
        EXPECT_EQ(ring.chars_before(i), chars) << "line " << i;
        if (!l.dump) {
            EXPECT_EQ(l.chars, utf8::count_chars(ring.text(i))) << "line " << i;
        }
        chars += l.chars;
        bytes += l.size();
        counted += l.dump ? l.counted : l.chars;
    }
    EXPECT_EQ(ring.chars(), chars);
    EXPECT_EQ(ring.bytes(), bytes);
    EXPECT_EQ(ring.counted_chars(), counted);
    // Every offset is in the line whose characters hold it.
    for (std::size_t offset = 0, i = 0; offset < chars; ++offset) {
        while (ring.chars_before(i) + ring[i].chars <= offset)
            ++i;
        EXPECT_EQ(ring.line_at_offset(offset), i) << "offset " << offset;
    }
}

void write_line(LineRing& ring, const std::string& text, const std::string& breaks) {
    ring.append(text, Attributes{});
    ring.end(breaks);
    ring.push_back();
}

// Lines go from the front, the first line loses characters, the ring is cleared: the offsets
// count from what is kept, and the characters gone are counted on.
TEST(LineRing, OffsetsAndCountsAsLinesComeAndGo) {
    LineRing ring;
    write_line(ring, "first", "\n");
    write_line(ring, "caf\u00e9 \u65e5\u672c", "\r\n");
    write_line(ring, "", "\r");
    ring.append("last \u00e9", Attributes{});
    expect_counts(ring);
    EXPECT_EQ(ring.chars_gone(), 0u);

    ring.pop_front();
    EXPECT_EQ(ring.first(), 1u);
    EXPECT_EQ(ring.chars_gone(), 6u);
    expect_counts(ring);

    ring.cut_front(5, 4); // "caf\u00e9"
    EXPECT_EQ(ring.text(0), " \u65e5\u672c\r\n");
    EXPECT_EQ(ring.chars_gone(), 10u);
    expect_counts(ring);

    // An LF joins the CR before the last line; the last shows its CR as text and goes on.
    ring.push_back();
    ring.join_lf_before_last();
    EXPECT_EQ(ring.text(ring.size() - 2), "last \u00e9\n");
    expect_counts(ring);

    ring.clear();
    EXPECT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring.chars_gone(), 10u + 5 + 1 + 7);
    EXPECT_EQ(ring.take_changed_from(), 0u) << "everything changed";
    expect_counts(ring);
}

// The line being written keeps runs that cover its text, none when it is all in the default
// look, as its tail is replaced again and again.
TEST(LineRing, TheRunsOfTheLineBeingWritten) {
    Attributes red;
    red.fg = Color::palette(1);
    LineRing ring;
    ring.append("ab", Attributes{});
    EXPECT_TRUE(ring.last().runs.empty());
    ring.append("cd", red);
    EXPECT_EQ(ring.last().runs, (std::vector<AttrRun>{{0, 2, {}}, {2, 2, red}}));
    ring.replace_back(3, "XY", std::vector<AttrRun>{{0, 1, red}});
    EXPECT_EQ(ring.text(ring.size() - 1), "aXY");
    EXPECT_EQ(ring.last().runs, (std::vector<AttrRun>{{0, 1, {}}, {1, 1, red}, {2, 1, {}}}));
    ring.replace_back(2, "", {});
    EXPECT_EQ(ring.text(ring.size() - 1), "a");
    EXPECT_TRUE(ring.last().runs.empty()) << "the default look throughout";
    ring.replace_back(0, "\u00e9", std::vector<AttrRun>{{0, 2, red}});
    EXPECT_EQ(ring.last().runs, (std::vector<AttrRun>{{0, 1, {}}, {1, 2, red}}));
    EXPECT_FALSE(ring.last().ascii);
    EXPECT_TRUE(test::runs_cover(ring.last().runs, ring.last().text_size()));
    expect_counts(ring);
}

// A line shown as a dump counts as the bytes it shows, not as its characters, and its row break
// counts for nothing; shown as text again, it counts as its text.
TEST(LineRing, ADumpCountsAsItsBytes) {
    LineRing ring;
    write_line(ring, "hello", "\n");
    ring.reshow_as_dump(0, 57, 6, true);
    EXPECT_TRUE(ring[0].dump);
    EXPECT_EQ(ring[0].chars, 58u);
    EXPECT_EQ(ring.counted_chars(), 6u);
    expect_counts(ring);
    ring.set_dump_chars(0, 60, 7);
    EXPECT_EQ(ring.counted_chars(), 7u);
    ring.reshow(0, "hello", {}, "\n");
    EXPECT_FALSE(ring[0].dump);
    EXPECT_EQ(ring.counted_chars(), 6u);
    expect_counts(ring);
}

// Where the text first changed, counted with the characters gone, for screen readers.
TEST(LineRing, TellsWhereTheTextFirstChanged) {
    LineRing ring;
    EXPECT_EQ(ring.take_changed_from(), static_cast<std::uint64_t>(-1));
    write_line(ring, "abc", "\n");
    EXPECT_EQ(ring.take_changed_from(), 0u);
    ring.append("defg", Attributes{});
    EXPECT_EQ(ring.take_changed_from(), 4u);
    ring.replace_back(2, "x", {});
    EXPECT_EQ(ring.take_changed_from(), 6u);
    ring.pop_front();
    ring.append("h", Attributes{});
    EXPECT_EQ(ring.take_changed_from(), 7u) << "counted with those gone";
}

} // namespace
} // namespace vantle
