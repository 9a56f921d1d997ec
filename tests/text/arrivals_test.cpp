// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/arrivals.hpp"
#include "text/hex_dump.hpp"
#include "text/stretch_store.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle {
namespace {

// A line whose bytes are the bytes it shows keeps them once; once they differ they are kept apart,
// counted, and given back when they are the same again.
TEST(Arrivals, BytesKeptOnceWhileTheyAreThoseShown) {
    Arrivals a;
    std::string shown = "plain";
    EXPECT_EQ(a.bytes(0, shown), "plain");
    EXPECT_EQ(a.bytes_apart(), 0u);
    a.keep_apart(0, shown);
    EXPECT_FALSE(a.same_as_shown(0));
    shown = "pla"; // edited
    EXPECT_EQ(a.bytes(0, shown), "plain");
    EXPECT_EQ(a.add(0, "\b\b", shown), 5u);
    EXPECT_EQ(a.bytes(0, shown), "plain\b\b");
    EXPECT_EQ(a.bytes_apart(), 7u);
    a.end(0, "", shown);
    a.settle(0, shown);
    EXPECT_FALSE(a.same_as_shown(0)) << "they differ";

    a.push_back();
    const std::string next = "next\n";
    a.keep_apart(1, next);
    a.settle(1, next);
    EXPECT_TRUE(a.same_as_shown(1)) << "the same again, kept once";
    EXPECT_EQ(a.bytes_apart(), 7u);

    // What arrived for the last goes to the one before, and the last is as new.
    a.push_back();
    Attributes red;
    red.fg = Color::palette(1);
    a.set_next(5000, red, 0);
    a.start(2);
    a.add(2, "\x1b[0m", "");
    a.take(0, shown, 2, "");
    EXPECT_EQ(a.bytes(0, shown), "plain\b\b\x1b[0m");
    EXPECT_EQ(a.bytes(2, ""), "");
    EXPECT_FALSE(a.started(2));
    EXPECT_EQ(a.time(2), 0);
    EXPECT_EQ(a.start_attrs(2), Attributes{});
    EXPECT_EQ(a.bytes_apart(), 11u);
    a.pop_front();
    EXPECT_EQ(a.bytes_apart(), 0u);
}

// Where the device's line break began in the bytes, and what it was.
TEST(Arrivals, EndsTellWhereTheBreakBegan) {
    const struct {
        std::string raw, breaks;
        std::size_t body_end;
    } cases[] = {
        {"ab\n", "\n", 2},           {"ab\r", "\r", 2}, {"ab\r\n", "\r\n", 2},
        {"ab\r\x1b[K\n", "\r\n", 2}, {"ab", "", 2},     {"\n", "\n", 0},
    };
    for (const auto& c : cases) {
        Arrivals a;
        a.keep_apart(0, "");
        a.add(0, c.raw, "");
        a.end(0, c.breaks, "");
        EXPECT_EQ(a.body_end(0), c.body_end) << ::testing::PrintToString(c.raw);
        EXPECT_EQ(a.device_breaks(0), c.breaks) << ::testing::PrintToString(c.raw);
    }
}

// A line keeps the points where it went quiet, but none before its first byte, unless it began
// inside a sequence, which it keeps until its first byte has come.
TEST(Arrivals, QuietPointsAndTheSequenceALineBeginsInside) {
    Arrivals a;
    a.quiet(0, "");
    EXPECT_TRUE(a.quiet_points(0).empty()) << "nothing of it to show";
    a.carry_in(0, "\x1b[3", "");
    EXPECT_EQ(a.carried(0), "\x1b[3");
    a.carry_in(0, "\x1b[31", ""); // still before its first byte
    EXPECT_EQ(a.carried(0), "\x1b[31");
    a.quiet(0, "");
    EXPECT_EQ(std::vector<Arrivals::Quiet>(a.quiet_points(0).begin(), a.quiet_points(0).end()),
              std::vector<Arrivals::Quiet>{0});
    a.carry_in(0, "", ""); // too late: the line has gone quiet once
    EXPECT_EQ(a.carried(0), "\x1b[31");
    a.add(0, "mX", "");
    a.quiet(0, "");
    a.quiet(0, "");
    EXPECT_EQ(std::vector<Arrivals::Quiet>(a.quiet_points(0).begin(), a.quiet_points(0).end()),
              (std::vector<Arrivals::Quiet>{0, 2}));
    // Its first bytes gone, the sequence no longer leads what is left.
    a.cut_front(0, 1, false);
    EXPECT_EQ(a.bytes(0, ""), "X");
    EXPECT_TRUE(a.cut(0));
    EXPECT_TRUE(a.carried(0).empty());
    EXPECT_EQ(std::vector<Arrivals::Quiet>(a.quiet_points(0).begin(), a.quiet_points(0).end()),
              std::vector<Arrivals::Quiet>{1});
}

// The dump of the line being written is written on from the row that changed and is always the
// dump of its bytes; an ended line's is made from its bytes when asked for, and a line that
// takes the room of a dropped one never shows that one's.
TEST(Arrivals, DumpsAreTheirLinesOwn) {
    Arrivals a;
    std::string raw;
    a.keep_apart(0, "");
    for (int i = 0; i < 70; ++i) {
        const std::string piece(static_cast<std::size_t>(i % 5), static_cast<char>('a' + i % 26));
        const std::size_t at = a.add(0, piece, "");
        raw += piece;
        a.redump(0, at);
        ASSERT_EQ(a.dump(0, false), hex_dump::rows_of(raw)) << "after piece " << i;
    }
    a.end(0, "\n", "");
    a.drop_written_dump();
    EXPECT_EQ(a.dump(0, true), hex_dump::rows_of(raw) + "\n");
    EXPECT_EQ(hex_dump::size_of_rows(raw.size()), hex_dump::rows_of(raw).size());

    for (int i = 0; i < 600; ++i) {
        a.push_back();
        const std::size_t last = a.size() - 1;
        const std::string own = "line " + std::to_string(i) + "\n";
        a.keep_apart(last, "");
        a.add(last, own, "");
        a.end(last, "\n", "");
        ASSERT_EQ(a.dump(last, true), hex_dump::rows_of(own) + "\n") << i;
        if (a.size() > 3)
            a.pop_front();
    }
}

// Every line's bytes stay its own while lines come and go by the thousand, bytes move from the
// last line to the one before, lines lose their first bytes and the last bytes are taken back:
// checked against a copy of each line's bytes after every step.
TEST(Arrivals, EachLineKeepsItsBytesAsTheyComeAndGo) {
    Arrivals a;
    std::vector<std::string> copy{""};
    std::size_t first = 0; // the index in `copy` of line 0
    const auto check = [&](int step) {
        std::size_t apart = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a.bytes(i, ""), copy[first + i]) << "line " << i << " at step " << step;
            apart += copy[first + i].size();
        }
        ASSERT_EQ(a.bytes_apart(), apart) << "at step " << step;
    };
    a.keep_apart(0, "");
    for (int step = 0; step < 30000; ++step) {
        const std::size_t last = a.size() - 1;
        const std::string piece(1 + step % 37, static_cast<char>('a' + step % 26));
        a.add(last, piece, "");
        copy.back() += piece;
        if (step % 7 == 0 && a.size() > 1) {
            // What came for the last line belongs to the one before, which grows where it is.
            a.take(last - 1, "", last, "");
            copy[first + last - 1] += copy.back();
            copy.back().clear();
            a.keep_apart(last, "");
        }
        if (step % 11 == 0)
            copy.back().resize(copy.back().size() - a.take_back(last, 3).size());
        if (step % 3 == 0) {
            a.end(last, "", "");
            a.push_back();
            a.keep_apart(a.size() - 1, "");
            copy.emplace_back();
        }
        if (a.size() > 500 || (step % 5000 > 4000 && a.size() > 1)) {
            if (step % 13 == 0) {
                a.cut_front(0, 2, false);
                copy[first].erase(0, 2);
            }
            a.pop_front();
            ++first;
        }
        check(step);
    }
    check(-1);
    while (a.size() > 1)
        a.pop_front();
    a.reset(0);
    EXPECT_EQ(a.bytes_apart(), 0u);
}

// Strings of the store stay as written whatever is done to the others: grown in place or moved,
// joined to the one before, cut at either end, written again whole, one of them long enough to need
// blocks of its own and cut from its front until it moves to a smaller one; checked against copies.
TEST(StretchStore, StringsStayTheirOwn) {
    StretchStore store;
    std::vector<StretchStore::Stretch> stretches(40);
    std::vector<std::string> copies(stretches.size());
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const auto check = [&](int step) {
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < stretches.size(); ++k) {
            ASSERT_EQ(store.view(stretches[k]), copies[k]) << "string " << k << ", step " << step;
            bytes += copies[k].size();
        }
        ASSERT_EQ(store.bytes(), bytes) << "step " << step;
    };
    for (int step = 0; step < 20000; ++step) {
        const std::size_t k = next() % stretches.size();
        const std::size_t other = next() % stretches.size();
        const std::size_t n = k == 0 ? 5000 : next() % 300; // the first grows long
        switch (next() % 8) {
        case 0:
            if (k == 0)
                break;
            store.drop(stretches[k]);
            copies[k].clear();
            break;
        case 1:
            store.drop_front(stretches[k], n);
            copies[k].erase(0, n);
            break;
        case 2:
            store.drop_back(stretches[k], n % 7);
            copies[k].resize(copies[k].size() - std::min(copies[k].size(), n % 7));
            break;
        case 3:
            if (other != k && other != 0) {
                store.move_to_end(stretches[k], stretches[other]);
                copies[k] += copies[other];
                copies[other].clear();
            }
            break;
        case 4: {
            // Written again whole: the long one in its own room.
            const std::string whole(k == 0 ? copies[0].size() : n,
                                    static_cast<char>('A' + step % 26));
            store.assign(stretches[k], whole, "\n");
            copies[k] = whole + "\n";
            break;
        }
        default: {
            const std::string piece(n, static_cast<char>('a' + step % 26));
            store.append(stretches[k], piece);
            copies[k] += piece;
        }
        }
        check(step);
    }
    ASSERT_GT(copies[0].size(), 500000u) << "long enough for blocks of its own";
    while (!copies[0].empty()) {
        store.drop_front(stretches[0], 30000);
        copies[0].erase(0, 30000);
        check(-1);
    }
    for (auto& stretch : stretches)
        store.drop(stretch);
    EXPECT_EQ(store.bytes(), 0u);
}

} // namespace
} // namespace vantle
