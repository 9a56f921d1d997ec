// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/ring_buffer.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace vantle {
namespace {

// The ring holds what a deque would through every way round: growing across the wrap, shrinking
// to a quarter, popped from both ends and cleared; the search finds the first element past a
// value.
TEST(RingBuffer, HoldsWhatADequeWould) {
    std::mt19937 random(7);
    RingBuffer<std::string> ring(1);
    std::deque<std::string> same(1);
    int next = 0;
    for (int step = 0; step < 20000; ++step) {
        // Long stretches of growth and of shrinking, so that the ring doubles and halves with its
        // head anywhere.
        const bool growing = (step / 700) % 2 == 0;
        const unsigned pick = random() % 10;
        if (pick < (growing ? 6u : 3u) || same.empty()) {
            ring.push_back(std::to_string(next));
            same.push_back(std::to_string(next));
            ++next;
        } else if (pick < 9) {
            ring.pop_front();
            same.pop_front();
        } else {
            ring.pop_back();
            same.pop_back();
        }
        if (step == 15000) {
            ring.clear();
            same.clear();
        }
        ASSERT_EQ(ring.size(), same.size()) << "step " << step;
        for (std::size_t i = 0; i < same.size(); ++i)
            ASSERT_EQ(ring[i], same[i]) << "step " << step << ", element " << i;
        if (!same.empty()) {
            // Numbers rise from front to back: the first above the middle one is the one after it.
            const std::size_t middle = same.size() / 2;
            const int value = std::stoi(same[middle]);
            EXPECT_EQ(
                ring.partition_point([&](const std::string& s) { return std::stoi(s) <= value; }),
                middle + 1);
        }
    }
}

} // namespace
} // namespace vantle
