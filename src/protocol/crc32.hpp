// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value all ones, result
// complemented), the check every block frame carries. Tables are built at compile time and
// eight bytes are folded per step (slicing-by-8); the result is the same as the classic
// byte-at-a-time table loop.

#include <cstdint>
#include <span>

namespace vantle {

std::uint32_t crc32(std::span<const std::uint8_t> data);

// Continues a finished CRC over more data, as zlib's crc32() does: crc32_update(crc32(a), b) is
// crc32 of a followed by b, and crc32_update(0, b) is crc32(b).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);

} // namespace vantle
