// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/checksum.hpp"

namespace vantle::sim {

std::uint16_t command_checksum(std::span<const std::uint8_t> text) {
    constexpr std::uint32_t mask17 = 0x1FFFF;
    std::uint32_t r = 0;
    for (const std::uint8_t byte : text) {
        // A byte of 0x80 or above counts as a negative char: it also flips bits 8..15.
        const auto s =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
        r ^= s & 0xFFFF;
        r = ((r << 1) | (r >> 16)) & mask17;
    }
    return static_cast<std::uint16_t>(r & 0xFFFF);
}

} // namespace vantle::sim
