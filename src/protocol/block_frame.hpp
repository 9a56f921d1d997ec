// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A block frame answers one block request: the marker 'C', the block number and the data length
// (16 bits each, low byte first), the data, and a CRC-32 of everything after the marker (low byte
// first). The header holds only the number's low 16 bits; where the data comes from is the
// caller's business (block_offset), so blocks above 65535 still read the right part of the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantle {

constexpr std::size_t block_size = 512;
// Marker, four header bytes and four CRC bytes.
constexpr std::size_t block_frame_overhead = 9;

// Appends the frame to `out`, so the caller can reuse one buffer for every block.
// Precondition: data.size() <= block_size.
void append_block_frame(std::vector<std::uint8_t>& out, std::int64_t block,
                        std::span<const std::uint8_t> data);

std::vector<std::uint8_t> block_frame(std::int64_t block, std::span<const std::uint8_t> data);

// Where block `block` starts in the file. May be negative for a negative request; the caller
// decides what to send then.
constexpr std::int64_t block_offset(std::int64_t block) {
    return block * static_cast<std::int64_t>(block_size);
}

} // namespace vantle
