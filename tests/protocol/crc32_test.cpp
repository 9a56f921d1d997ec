// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/crc32.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace vantle {
namespace {

// Checks the CRC-32 against zlib's, which serves as the reference for the same bytes. The data
// comes from generators with fixed seeds, so a failing case comes up again on the next run. Short
// and large blocks are summed in one go; the last test feeds the data in pieces, passing each
// result on to the next call.
std::uint32_t zlib_crc(std::span<const std::uint8_t> data) {
    // zlib takes a uInt length; the sizes here are far below that.
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> v(n);
    for (std::uint8_t& b : v)
        b = static_cast<std::uint8_t>(byte(rng));
    return v;
}

TEST(Crc32, CheckValue) {
    // The string_view leaves out the closing zero byte, so exactly nine bytes are summed.
    constexpr std::string_view digits = "123456789";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size());
    EXPECT_EQ(crc32(bytes), 0xCBF43926U);
    EXPECT_EQ(crc32({}), 0U);
}

// Every length up to 2000 at every start alignment, so the eight-byte loop and the byte tail both
// meet every remainder.
TEST(Crc32, MatchesZlibOnEveryShortLength) {
    // The furthest piece starts at 7 and is 2000 long, ending at 2007, so 2008 bytes are enough
    // for every subspan.
    const std::vector<std::uint8_t> data = random_bytes(2008, 1);
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t n = 0; n <= 2000; ++n) {
            const auto piece = std::span(data).subspan(offset, n);
            ASSERT_EQ(crc32(piece), zlib_crc(piece)) << "offset " << offset << " length " << n;
        }
    }
}

TEST(Crc32, MatchesZlibOnLargeData) {
    // The middle size leaves three bytes after the last group of eight; the other two divide
    // evenly.
    for (const std::size_t n : {65'536UL, 1'000'003UL, 4'194'304UL}) {
        const std::vector<std::uint8_t> data = random_bytes(n, static_cast<std::uint32_t>(n));
        EXPECT_EQ(crc32(data), zlib_crc(data)) << "length " << n;
    }
}

TEST(Crc32, UpdateContinuesAcrossPieces) {
    const std::vector<std::uint8_t> data = random_bytes(3000, 2);
    const std::uint32_t whole = zlib_crc(data);
    std::mt19937 rng(3);
    for (int trial = 0; trial < 200; ++trial) {
        // Zero is the CRC of no data, so the first piece continues from it like any other.
        std::uint32_t crc = 0;
        std::size_t at = 0;
        while (at < data.size()) {
            // A piece may be empty, which must leave the CRC as it was; the last one is cut to
            // what remains.
            const std::size_t n = std::min<std::size_t>(rng() % 40, data.size() - at);
            crc = crc32_update(crc, std::span(data).subspan(at, n));
            at += n;
        }
        // The generator lives outside the loop, so each trial goes on with new numbers and cuts
        // the data at other places.
        ASSERT_EQ(crc, whole) << "trial " << trial;
    }
}

} // namespace
} // namespace vantle
