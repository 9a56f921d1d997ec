// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/line_pace.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace vantle::sim {
namespace {

using namespace std::chrono_literals;
using Clock = LinePace::Clock;
using std::chrono::nanoseconds;

const Clock::time_point t0 = Clock::time_point() + 1h;

TEST(LinePace, TakesTenBitsAByteRoundedUpAndCutsTenMillisecondPieces) {
    const struct {
        unsigned baud;
        std::size_t bytes;
        nanoseconds wire;
        std::size_t piece;
    } cases[] = {
        {57600, 1, 173'612ns, 57},        // 173 611.1 ns
        {57600, 57, 9'895'834ns, 57},     // 9 895 833.3 ns
        {9600, 1, 1'041'667ns, 9},        // 1 041 666.7 ns
        {100'000'000, 3, 300ns, 100'000}, // exact
        {300, 1, 33'333'334ns, 1},        // under a byte in 10 ms: one a piece
        {0, 1000, 0ns, std::numeric_limits<std::size_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        const LinePace line(c.baud);
        EXPECT_EQ(line.wire_time(c.bytes), c.wire);
        EXPECT_EQ(line.piece(), c.piece);
    }
}

// A step hands the line bytes (or holds it); `arrives` is when they are due, relative to t0.
struct Step {
    std::size_t bytes;
    nanoseconds given; // since t0
    nanoseconds hold = 0ns;
    nanoseconds arrives = 0ns;
};

TEST(LinePace, CarriesBytesOneAfterAnotherFromWhenTheLineHadThem) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        // All there at once, taken in pieces however late the taker comes: no line time lost.
        {"waiting bytes follow without a gap",
         {{57, 0ns, 0ns, 9'895'834ns}, {57, 0ns, 0ns, 19'791'668ns}, {10, 0ns, 0ns, 21'527'780ns}}},
        // Bytes that come after the line has gone idle start when they come.
        {"an idle line starts anew",
         {{1, 0ns, 0ns, 173'612ns}, {1, 50ms, 0ns, 50'173'612ns}, {2, 50ms, 0ns, 50'520'835ns}}},
        {"a hold keeps the line silent after its piece",
         {{1, 0ns, 5ms, 173'612ns}, {1, 0ns, 0ns, 5'347'224ns}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinePace line(57600);
        for (const Step& s : c.steps) {
            EXPECT_EQ(line.carry(s.bytes, t0 + s.given) - t0, s.arrives);
            line.hold(s.hold);
        }
    }
}

// However the bytes come and however late they are taken, the line carries no more than its
// rate over any stretch of time, and no byte arrives before its own wire time has passed.
TEST(LinePace, NeverCarriesMoreThanItsRateOverAnyWindow) {
    for (const unsigned baud : {300u, 9600u, 57600u, 921600u}) {
        SCOPED_TRACE(baud);
        std::mt19937_64 rng(baud);
        LinePace line(baud);
        std::vector<std::size_t> bytes;
        std::vector<Clock::time_point> arrivals;
        auto given = t0;
        for (int i = 0; i < 600; ++i) {
            // Mostly bytes that were waiting (given long ago), now and then a gap.
            if (rng() % 4 == 0)
                given = std::max(given, line.free_at()) + nanoseconds(rng() % 30'000'000);
            const std::size_t n = 1 + rng() % line.piece();
            const auto arrival = line.carry(n, given);
            ASSERT_GE(arrival - given, line.wire_time(n));
            bytes.push_back(n);
            arrivals.push_back(arrival);
        }
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            std::uint64_t carried = 0; // bytes that arrived after arrival i, up to arrival j
            for (std::size_t j = i + 1; j < arrivals.size(); ++j) {
                carried += bytes[j];
                const auto window =
                    std::chrono::duration_cast<nanoseconds>(arrivals[j] - arrivals[i]);
                ASSERT_LE(carried * 10 * 1'000'000'000,
                          static_cast<std::uint64_t>(window.count()) * baud)
                    << "pieces " << i << " to " << j;
            }
        }
    }
}

} // namespace
} // namespace vantle::sim
