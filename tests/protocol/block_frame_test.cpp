// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/block_frame.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include <zlib.h>

namespace vantle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The frame written out field by field, its CRC from zlib.
Bytes expected_frame(std::uint16_t number_bits, const Bytes& data) {
    // Number and length go low byte first: block 258 is 0x0102 and gives 02 01. The length field
    // has 16 bits, which the sizes used here, 512 at most, fit.
    Bytes body = {
        static_cast<std::uint8_t>(number_bits & 0xFF), static_cast<std::uint8_t>(number_bits >> 8),
        static_cast<std::uint8_t>(data.size() & 0xFF), static_cast<std::uint8_t>(data.size() >> 8)};
    body.insert(body.end(), data.begin(), data.end());
    // The inner call with Z_NULL returns zlib's starting value. The sum covers number, length and
    // data, but not the 0x43 in front, which is added only afterwards.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), body.data(), static_cast<uInt>(body.size())));
    Bytes frame;
    // Five more bytes than the body: the leading 0x43 and four of CRC.
    frame.reserve(body.size() + 5);
    frame.push_back(0x43);
    frame.insert(frame.end(), body.begin(), body.end());
    // Low byte first: the CRC 0x2144DF1C of an empty block 0 goes out as 1C DF 44 21.
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<std::uint8_t>(crc >> shift));
    return frame;
}

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes v(n);
    for (std::uint8_t& b : v)
        b = static_cast<std::uint8_t>(rng());
    return v;
}

TEST(BlockFrame, EmptyBlockZero) {
    // Written out as plain bytes, so this case does not depend on expected_frame being right.
    EXPECT_EQ(block_frame(0, {}), (Bytes{0x43, 0x00, 0x00, 0x00, 0x00, 0x1C, 0xDF, 0x44, 0x21}));
}

struct FrameCase {
    std::int64_t block;
    std::uint16_t header_number; // what the two number bytes must say
    std::size_t length;
};

// Only the low 16 bits of the block number reach the header: 65536 wraps to 0x0000, 65537 to
// 0x0001, and -1 becomes 0xFFFF.
const FrameCase frame_cases[] = {
    {0, 0x0000, 512},     {1, 0x0001, 512},          {2, 0x0002, 0},       {258, 0x0102, 1},
    {65535, 0xFFFF, 511}, {65536, 0x0000, 100},      {65537, 0x0001, 512}, {-1, 0xFFFF, 7},
    {-2, 0xFFFE, 0},      {0x7FFFFFFF, 0xFFFF, 256},
};

TEST(BlockFrame, MatchesFieldByFieldFrame) {
    for (const FrameCase& c : frame_cases) {
        SCOPED_TRACE(::testing::Message() << "block " << c.block << " length " << c.length);
        const Bytes data = random_bytes(c.length, static_cast<std::uint32_t>(c.length + 1));
        const Bytes frame = block_frame(c.block, data);
        // Stops the test on a wrong size, so that the reads of frame[1] and frame[2] below stay
        // inside the frame.
        ASSERT_EQ(frame.size(), c.length + block_frame_overhead);
        EXPECT_EQ(frame[1] | frame[2] << 8, c.header_number);
        EXPECT_EQ(frame, expected_frame(c.header_number, data));
    }
}

// The CRC covers the new frame only, not what the buffer held before.
TEST(BlockFrame, AppendLeavesEarlierBytesAlone) {
    const Bytes data = random_bytes(block_size, 9);
    Bytes out = {0xAA, 0xBB};
    append_block_frame(out, 5, data);
    append_block_frame(out, 6, {});
    Bytes expected = {0xAA, 0xBB};
    const Bytes five = expected_frame(5, data);
    const Bytes six = expected_frame(6, {});
    expected.insert(expected.end(), five.begin(), five.end());
    expected.insert(expected.end(), six.begin(), six.end());
    EXPECT_EQ(out, expected);
}

TEST(BlockFrame, OffsetIsComputedInSixtyFourBits) {
    // The offset is the block number times 512, taken from the whole number and not from the 16
    // bits in the header: 65537 gives 33,554,944. The offset of block 2,147,483,647 would not fit
    // in 32 bits.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0}, {1, 512}, {65537, 33'554'944}, {2'147'483'647, 1'099'511'627'264}, {-1, -512},
    };
    for (const auto& [block, offset] : cases)
        EXPECT_EQ(block_offset(block), offset) << "block " << block;
}

} // namespace
} // namespace vantle
