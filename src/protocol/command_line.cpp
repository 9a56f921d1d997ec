// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_line.hpp"

namespace vantle {

// Computes the command checksum, frames a command with it, and splits longer text into single
// commands. The register starts at zero and takes one step per byte, and its low 16 bits become
// the checksum. The text "A" gives 0x82, so its frame is 41 0A 82 00.
std::int32_t checksum_step(std::int32_t acc, std::uint8_t byte) {
    const auto s =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
    // Unsigned, so that bits shifted out of the top are simply lost instead of overflowing.
    const auto a = static_cast<std::uint32_t>(acc);
    // Bit 16 is read from the old value, not from a ^ s, because a sign-extended byte of 0x80 or
    // above would flip it.
    return static_cast<std::int32_t>(((a ^ s) << 1) | ((a >> 16) & 1U));
}

std::uint16_t command_line_checksum(std::span<const std::uint8_t> text) {
    std::int32_t acc = 0;
    for (const std::uint8_t byte : text)
        acc = checksum_step(acc, byte);
    return static_cast<std::uint16_t>(acc & 0xFFFF);
}

std::uint16_t command_line_checksum(std::string_view text) {
    return command_line_checksum(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> command_line_frame(std::string_view text) {
    std::vector<std::uint8_t> frame;
    frame.reserve(text.size() + 3);
    frame.insert(frame.end(), text.begin(), text.end());
    const std::uint16_t sum = command_line_checksum(text);
    frame.push_back(0x0A);
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    return frame;
}

// The views point into `text`, which must outlive them. "a\r\n\nb" gives "a", an empty line and
// "b".
std::vector<std::string_view> split_command_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    // The loop never runs for empty text, yet it counts as one empty command.
    if (text.empty())
        lines.emplace_back();
    return lines;
}

} // namespace vantle
