// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/progress_text.hpp"

#include <gtest/gtest.h>

namespace vantle {
namespace {

TEST(ProgressText, SizesAndDurationsAsAPersonReadsThem) {
    // One decimal is shown below 10 and none from there on, decided after rounding: 9.94 gives
    // 9.9, while 9.96 would round to 10.0 and so is written as 10. In the same way 1023.7 KiB
    // rounds to 1024 and moves up to 1.0 MiB.
    const struct {
        double bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {5.4 * 1024, "5.4 KiB"},
        {9.94 * 1024, "9.9 KiB"},
        {9.96 * 1024, "10 KiB"},
        {96 * 1024, "96 KiB"},
        {1023.4 * 1024, "1023 KiB"},
        {1023.7 * 1024, "1.0 MiB"},
        {1.2 * 1024 * 1024, "1.2 MiB"},
        {3.0 * (1 << 30), "3.0 GiB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;

    // A started second counts as a whole one, so 0.2 gives 1 s and 59.5 carries into 1 min 0 s.
    // From an hour on the seconds are left out.
    const struct {
        double seconds;
        const char* text;
    } durations[] = {
        {0, "0 s"},          {0.2, "1 s"},          {59, "59 s"},        {59.5, "1 min 0 s"},
        {200, "3 min 20 s"}, {3599, "59 min 59 s"}, {3600, "1 h 0 min"}, {7500, "2 h 5 min"},
    };
    for (const auto& c : durations)
        EXPECT_EQ(duration_text(c.seconds), c.text) << c.seconds;
}

TEST(ProgressText, TheLineWithAndWithoutARate) {
    const std::int64_t size = 1258291; // 1.2 MiB
    // What is left is 1258291 - 98304 = 1159987 bytes; at 5529.6 bytes a second that takes 209.8
    // s, shown as 210 s or 3 min 30 s.
    EXPECT_EQ(progress_line(96 * 1024, size, 5.4 * 1024),
              "96 KiB of 1.2 MiB · 5.4 KiB/s · 3 min 30 s left");
    EXPECT_EQ(progress_line(96 * 1024, size, std::nullopt), "96 KiB of 1.2 MiB");
    // A rate of zero gives no time to finish, so it reads the same as an unknown rate.
    EXPECT_EQ(progress_line(96 * 1024, size, 0.0), "96 KiB of 1.2 MiB");
    // With nothing left to send the rate stays but the time goes.
    EXPECT_EQ(progress_line(size, size, 2048.0), "1.2 MiB of 1.2 MiB · 2.0 KiB/s");
}

TEST(RateMeter, RatesTheLastFewSecondsOnly) {
    RateMeter meter;
    EXPECT_EQ(meter.rate(), std::nullopt);
    // Each sample is a time in seconds and the running total, not the bytes added since the last
    // one.
    meter.add(0, 0);
    meter.add(0.5, 500);
    EXPECT_EQ(meter.rate(), std::nullopt) << "less than a second says little";
    meter.add(1, 1000);
    EXPECT_DOUBLE_EQ(*meter.rate(), 1000);
    // Fast for ten seconds, then stalled: the rate follows within its window, down to 0.
    for (int t = 2; t <= 10; ++t)
        meter.add(t, 1000 + (t - 1) * 4000);
    // The total is now 37000 at 10 s. Counting from the first sample would give 3700, so the slow
    // first second must have left the window.
    EXPECT_NEAR(*meter.rate(), 4000, 1);
    // The total stands still for seven seconds. An exact 0 needs every sample from before the
    // stall to be out of use.
    for (int t = 11; t <= 17; ++t)
        meter.add(t, 37000);
    EXPECT_DOUBLE_EQ(*meter.rate(), 0);
    meter.reset();
    EXPECT_EQ(meter.rate(), std::nullopt);
}

} // namespace
} // namespace vantle
