// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_line.hpp"
#include "protocol/transfer.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle {
namespace {

// Checks the arithmetic and text rules of a file transfer against small tables of worked values. A
// size gives a block count, TransferProgress::start stores that count, count_request then moves
// last_block and blocks_done, and pct, pct_text and fraction are read from the result. The later
// tests cover the announcement line: the name cut from a path, the line built from name and size,
// and the check that refuses a pair. A block is 512 bytes and the count is size / 512 + 1, so 512
// bytes need a second, empty block.
TEST(Transfer, TotalBlocks) {
    const std::pair<std::int64_t, std::int32_t> cases[] = {
        {0, 1},    {1, 1},    {511, 1},  {512, 2},
        {1023, 2}, {1024, 3}, {1300, 3}, {2'147'483'647, 4'194'304},
    };
    for (const auto& [size, blocks] : cases)
        EXPECT_EQ(total_blocks_for(size), blocks) << "size " << size;
}

// The expected last_block is not stored here, because the test derives it from requests.
struct CountCase {
    std::vector<std::int32_t> requests;
    std::int32_t blocks_done;
};

// A request counts when it differs from the one just before it, not when its block is new: 0, 1, 0
// gives 3, while 0, 0, 1 gives 2.
TEST(Transfer, CountsOnlyChangesOfBlock) {
    const CountCase cases[] = {
        {{}, 0},
        {{0, 0, 1}, 2},
        {{0, 1, 0}, 3},
        {{0, 1, 2}, 3},
        {{2, 2, 2, 2}, 1},
        {{-1, 0}, 1}, // -1 repeats the start value
        {{0, 1, 1, 2, 2}, 3},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.requests));
        TransferProgress progress = TransferProgress::start(1300);
        for (const std::int32_t block : c.requests)
            progress.count_request(block);
        EXPECT_EQ(progress.blocks_done, c.blocks_done);
        // last_block follows the latest request even when that request was not counted; with no
        // requests it keeps its start value of -1.
        EXPECT_EQ(progress.last_block, c.requests.empty() ? -1 : c.requests.back());
    }
}

TEST(Transfer, StartsFresh) {
    const TransferProgress progress = TransferProgress::start(1300);
    EXPECT_EQ(progress.total_blocks, 3);
    EXPECT_EQ(progress.last_block, -1);
    EXPECT_EQ(progress.blocks_done, 0);
    EXPECT_EQ(progress.pct_text(), "0 pct");
    EXPECT_EQ(progress.fraction(), 0.0);
}

struct PctCase {
    std::int32_t done;
    std::int32_t total;
    int pct;
    std::string text;
};

// Percentages are cut, not rounded, so 2 of 3 gives 66. They may pass 100, and a total of 0 gives
// 0 instead of dividing by it.
TEST(Transfer, Percentages) {
    const PctCase cases[] = {
        {1, 3, 33, "33 pct"},
        {2, 3, 66, "66 pct"},
        {3, 3, 100, "100 pct"},
        {53, 100, 53, "53 pct"},
        {59, 100, 59, "59 pct"},
        {5, 3, 166, "166 pct"},
        {0, 0, 0, "0 pct"},
        {1, 0, 0, "0 pct"},
        {2'147'483'647, 1, 2'147'483'647, "2147483647 pct"}, // saturated, not wrapped
    };
    for (const PctCase& c : cases) {
        TransferProgress p;
        // The fields are set directly because start would derive the total from a file size, and a
        // size of 0 already gives one block.
        p.total_blocks = c.total;
        p.blocks_done = c.done;
        EXPECT_EQ(p.pct(), c.pct) << c.done << "/" << c.total;
        EXPECT_EQ(p.pct_text(), c.text) << c.done << "/" << c.total;
    }
}

TEST(Transfer, WorkedProgressOfA1300ByteFile) {
    TransferProgress p = TransferProgress::start(1300);
    const char* texts[] = {"33 pct", "66 pct", "100 pct"};
    for (std::int32_t block = 0; block < 3; ++block) {
        p.count_request(block);
        EXPECT_EQ(p.pct_text(), texts[block]);
        EXPECT_DOUBLE_EQ(p.fraction(), (block + 1) / 3.0);
    }
    p.count_request(1); // going back counts, and nothing stops at 1
    EXPECT_DOUBLE_EQ(p.fraction(), 4 / 3.0);
}

// The name is what follows the last slash, so a path ending in a slash yields an empty name.
TEST(Transfer, BaseName) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/home/user/notes.txt", "notes.txt"},
        {"notes.txt", "notes.txt"},
        {"/notes", "notes"},
        {"/a/b/", ""},
        {"", ""},
        {"a//b", "b"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(base_name(path), name) << path;
}

TEST(Transfer, Announcement) {
    EXPECT_EQ(announcement_text(base_name("/home/user/notes.txt"), 1300), "rcv notes.txt 1300");
    EXPECT_EQ(announcement_text("empty", 0), "rcv empty 0");
    // The byte 0xE9 must come through unchanged, with no conversion to another encoding.
    EXPECT_EQ(announcement_text("caf\xE9", 2'147'483'647), "rcv caf\xE9 2147483647");
}

// name is a std::string so that a case can hold a NUL byte inside the name.
struct CheckCase {
    std::string name;
    std::int64_t size;
    AnnounceProblem problem;
};

// Where two problems meet, the order of the checks shows: a control character is reported before
// excess length, and so is a size over 2147483647. A negative size counts as too_large, and bytes
// from 0x80 up are allowed.
TEST(Transfer, CheckAnnouncement) {
    // "rcv " + name + " " + size: 244 bytes of name with a four-digit size fill 253 exactly.
    const CheckCase cases[] = {
        {"notes.txt", 1300, AnnounceProblem::none},
        {"notes.txt", 0, AnnounceProblem::none},
        {"notes.txt", 2'147'483'647, AnnounceProblem::none},
        {"notes.txt", 2'147'483'648, AnnounceProblem::too_large},
        {"notes.txt", -1, AnnounceProblem::too_large},
        {"a\nb", 1, AnnounceProblem::control_character},
        {"a\x7f", 1, AnnounceProblem::control_character},
        {std::string("a\0b", 3), 1, AnnounceProblem::control_character},
        {"a\x1f", 1, AnnounceProblem::control_character},
        {"caf\xE9", 1, AnnounceProblem::none},
        {"\xC3\xA9t\xC3\xA9 ~!", 1, AnnounceProblem::none},
        {std::string(244, 'x'), 1300, AnnounceProblem::none},
        {std::string(245, 'x'), 1300, AnnounceProblem::too_long},
        {std::string(247, 'x'), 0, AnnounceProblem::none},
        {std::string(248, 'x'), 0, AnnounceProblem::too_long},
        {std::string(249, 'x'), 0, AnnounceProblem::too_long},
        {std::string(249, 'x'), 2'147'483'648, AnnounceProblem::too_large},
        {std::string(300, 'x') + "\n", 1, AnnounceProblem::control_character},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.name) << " " << c.size);
        EXPECT_EQ(check_announcement(c.name, c.size), c.problem);
        if (c.problem == AnnounceProblem::none) {
            // Ties the check to the real builder: a pair that passes must also produce a line
            // within the limit.
            EXPECT_LE(announcement_text(c.name, c.size).size(), max_command_text);
        }
    }
}

} // namespace
} // namespace vantle
