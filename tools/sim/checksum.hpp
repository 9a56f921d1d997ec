// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace vantle::sim {

// The 16-bit checksum a command line carries after its line feed. Computed here as a 17-bit
// rotating register (each text byte, sign-extended, is XORed in and the register rotated left by
// one within 17 bits), a formulation of its own, so the device does not repeat a fault of the
// console's arithmetic.
std::uint16_t command_checksum(std::span<const std::uint8_t> text);

} // namespace vantle::sim
