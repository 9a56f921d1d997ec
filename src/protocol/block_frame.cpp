// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/block_frame.hpp"

#include "protocol/crc32.hpp"

#include <cassert>

namespace vantle {

// Builds block frames at the end of a byte buffer, and block_frame does the same into a fresh one.
// Bytes already in the buffer stay untouched, so frames can be queued back to back. `data` must
// not point into `out`, whose storage may move as it grows. Block 65537 goes out as number 01 00,
// and a full block's length as 00 02.
void append_block_frame(std::vector<std::uint8_t>& out, std::int64_t block,
                        std::span<const std::uint8_t> data) {
    assert(data.size() <= block_size);
    // Two's complement bits 0..15, so -1 goes out as FF FF.
    const auto number = static_cast<std::uint16_t>(static_cast<std::uint64_t>(block) & 0xFFFF);
    const auto length = static_cast<std::uint16_t>(data.size());

    const std::size_t start = out.size();
    out.reserve(start + data.size() + block_frame_overhead);
    out.push_back(0x43);
    out.push_back(static_cast<std::uint8_t>(number & 0xFF));
    out.push_back(static_cast<std::uint8_t>(number >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.insert(out.end(), data.begin(), data.end());

    // Computed before the CRC bytes are appended, so it covers just the number, length and data of
    // this frame.
    const std::uint32_t crc = crc32(std::span(out).subspan(start + 1));
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>((crc >> shift) & 0xFF));
}

std::vector<std::uint8_t> block_frame(std::int64_t block, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    append_block_frame(out, block, data);
    return out;
}

} // namespace vantle
