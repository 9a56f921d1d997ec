// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A command line goes to the device as its text, a line feed and a 16-bit checksum (low byte
// first). The checksum is a 17-bit rotating register: each text byte, sign-extended as the
// device's C code sees a char, is XORed in and the register rotates left by one, so the bit that
// leaves bit 15 comes back into bit 0 one step later. The checksum covers the text only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantle {

// The device assembles a frame in 256 bytes: text, line feed, two checksum bytes.
constexpr std::size_t max_command_text = 253;

// One checksum step. Only bits 0..16 of the running value matter; the higher bits carry the
// sign extension along and are ignored.
std::int32_t checksum_step(std::int32_t acc, std::uint8_t byte);

std::uint16_t command_line_checksum(std::span<const std::uint8_t> text);
std::uint16_t command_line_checksum(std::string_view text);

// Frames text of any length; keeping to max_command_text is the caller's decision.
std::vector<std::uint8_t> command_line_frame(std::string_view text);

// The command lines in a text that may hold line breaks (a paste): LF, CR LF and a lone CR each
// end a line. A break at the very end makes no empty line after it; other empty lines stay.
std::vector<std::string_view> split_command_lines(std::string_view text);

} // namespace vantle
