// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A hostile but lawful device: a request script that walks the whole file once in order and,
// between the blocks of that walk, asks for blocks again, jumps back, asks past the end and for
// negative and extreme numbers, then acknowledges. Whatever it asks, every answer must be the
// right frame, and the file the device keeps must be the one that was sent.

#include "sim/script.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace vantle::test {

enum class RequestKind { in_order, repeat, back_jump, past_end, negative, extreme };
constexpr std::size_t request_kinds = 6;
constexpr std::array<const char*, request_kinds> request_kind_names{
    "in order", "repeat", "back-jump", "past the end", "negative", "extreme"};

struct RequestScript {
    std::vector<sim::Step> steps; // the requests, then "ack"
    std::array<std::size_t, request_kinds> count{};

    std::size_t requests() const {
        return std::accumulate(count.begin(), count.end(), std::size_t{0});
    }
};

// After each block of the in-order pass, another detour follows as long as a draw falls below
// `detour` (so 0.3 gives about 0.43 detours a block); the same seed gives the same script.
inline RequestScript random_request_script(std::int64_t file_size, std::uint64_t seed,
                                           double detour = 0.3) {
    constexpr std::int64_t int_max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t int_min = std::numeric_limits<std::int32_t>::min();
    // The ends of the device's 32-bit number, and their neighbours.
    constexpr std::array<std::int64_t, 4> extremes{int_max, int_min, int_max - 1, int_min + 1};
    const std::int64_t last = file_size / 512;

    std::mt19937_64 rng(seed);
    std::bernoulli_distribution another(detour);
    std::uniform_int_distribution<int> kind_of(static_cast<int>(RequestKind::repeat),
                                               static_cast<int>(RequestKind::extreme));
    // Far enough to carry the header's 16 bits past a wrap in either direction.
    std::uniform_int_distribution<std::int64_t> distance(1, 70000);
    const auto pick = [&rng](std::int64_t from, std::int64_t to) {
        return std::uniform_int_distribution<std::int64_t>(from, to)(rng);
    };

    RequestScript script;
    const auto add = [&script](RequestKind kind, std::int64_t block) {
        script.steps.push_back(sim::Step::request(block));
        ++script.count[static_cast<std::size_t>(kind)];
    };
    for (std::int64_t block = 0; block <= last; ++block) {
        add(RequestKind::in_order, block);
        while (another(rng)) {
            switch (static_cast<RequestKind>(kind_of(rng))) {
            case RequestKind::repeat:
                add(RequestKind::repeat, block);
                break;
            case RequestKind::back_jump:
                if (block > 0)
                    add(RequestKind::back_jump, pick(0, block - 1));
                else
                    add(RequestKind::repeat, block);
                break;
            case RequestKind::past_end:
                add(RequestKind::past_end, last + distance(rng));
                break;
            case RequestKind::negative:
                add(RequestKind::negative, -distance(rng));
                break;
            case RequestKind::extreme:
            case RequestKind::in_order:
                add(RequestKind::extreme, extremes[static_cast<std::size_t>(pick(0, 3))]);
                break;
            }
        }
    }
    script.steps.push_back(sim::Step::ack());
    return script;
}

} // namespace vantle::test
