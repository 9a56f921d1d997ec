// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_line.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace vantle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the checksum of a command line, the frame built around it, and the splitting of pasted
// text into lines. The checksum is run byte by byte through checksum_step and over whole texts,
// against worked values and against a second way of computing it written here. A frame is the
// text, a line feed and the checksum, low byte first.
std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct WorkedLine {
    Bytes text;
    std::vector<std::uint32_t> running; // bits 0..16 after each byte
    std::uint16_t checksum;
    Bytes frame;
};

// For abc: 0x61 rotated left is 0xC2; 0xC2 ^ 0x62 = 0xA0 gives 0x140; 0x140 ^ 0x63 = 0x123 gives
// 0x246. The byte 0xFF counts as 0xFFFF and gives 0x1FFFE. The line feed is not part of the sum,
// so an empty line has checksum 0.
const WorkedLine worked_lines[] = {
    {{0x61, 0x62, 0x63}, {0x000C2, 0x00140, 0x00246}, 0x0246, {0x61, 0x62, 0x63, 0x0A, 0x46, 0x02}},
    {{0xFF, 0x41}, {0x1FFFE, 0x1FF7F}, 0xFF7F, {0xFF, 0x41, 0x0A, 0x7F, 0xFF}},
    {{}, {}, 0x0000, {0x0A, 0x00, 0x00}},
};

TEST(CommandLine, WorkedExamples) {
    for (const WorkedLine& w : worked_lines) {
        SCOPED_TRACE(::testing::PrintToString(w.text));
        std::int32_t acc = 0;
        std::vector<std::uint32_t> running;
        for (const std::uint8_t b : w.text) {
            acc = checksum_step(acc, b);
            // Only 17 bits are compared; the accumulator may hold anything above them.
            running.push_back(static_cast<std::uint32_t>(acc) & 0x1FFFF);
        }
        EXPECT_EQ(running, w.running);
        EXPECT_EQ(command_line_checksum(w.text), w.checksum);
        // The same bytes as characters must give the same sum, also for 0xFF, which is negative
        // where char is signed.
        EXPECT_EQ(command_line_checksum(text_of(w.text)), w.checksum);
        EXPECT_EQ(command_line_frame(text_of(w.text)), w.frame);
    }
}

// The same checksum as a 17-bit register rotated left after XORing in the low 16 bits of each
// sign-extended byte.
std::uint16_t register_checksum(std::span<const std::uint8_t> text) {
    std::uint32_t r = 0;
    for (const std::uint8_t b : text) {
        // Sign extension within 16 bits: 0x41 stays 0x0041, 0xFF becomes 0xFFFF. Bit 16 of the
        // register is left alone by the XOR.
        const std::uint32_t s = b < 0x80 ? b : 0xFF00U | b;
        r ^= s;
        // The bit shifted out at the top, bit 16, comes back in as bit 0.
        r = ((r << 1) | (r >> 16)) & 0x1FFFF;
    }
    return static_cast<std::uint16_t>(r & 0xFFFF);
}

TEST(CommandLine, LongRandomTextMatchesRegisterForm) {
    std::mt19937 rng(20240611);
    // Drawn as int and then narrowed, since the standard does not allow this distribution for
    // 8-bit types.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes text(100'000);
    for (std::uint8_t& b : text)
        b = static_cast<std::uint8_t>(byte(rng));
    for (int v = 0; v < 256; ++v) // every value at least once
        text[static_cast<std::size_t>(v) * 7] = static_cast<std::uint8_t>(v);

    // Prefixes of many lengths, so that a wrong step shows near where it happens.
    for (std::size_t n = 0; n <= text.size(); n += n < 600 ? 1 : 997) {
        // Lengths go up by one to 600 and by 997 after that, which keeps the total work small.
        const auto prefix = std::span(text).first(n);
        ASSERT_EQ(command_line_checksum(prefix), register_checksum(prefix)) << "length " << n;
    }

    const std::string s = text_of(text);
    const std::vector<std::uint8_t> frame = command_line_frame(s);
    // Three bytes follow the text: the line feed and two of checksum.
    ASSERT_EQ(frame.size(), text.size() + 3);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), frame.begin()));
    const std::uint16_t sum = register_checksum(text);
    EXPECT_EQ(frame[text.size()], 0x0A);
    EXPECT_EQ(frame[text.size() + 1], sum & 0xFF);
    EXPECT_EQ(frame[text.size() + 2], sum >> 8);
}

TEST(CommandLine, BitsAboveSixteenDoNotMatter) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> any;
    for (int i = 0; i < 10'000; ++i) {
        // All 32 bits are random here, so the full and the masked accumulator differ in most
        // rounds, yet the next 17 bits must agree.
        const std::uint32_t acc = any(rng);
        const auto b = static_cast<std::uint8_t>(any(rng));
        const auto full =
            static_cast<std::uint32_t>(checksum_step(static_cast<std::int32_t>(acc), b));
        const auto low =
            static_cast<std::uint32_t>(checksum_step(static_cast<std::int32_t>(acc & 0x1FFFF), b));
        ASSERT_EQ(full & 0x1FFFF, low & 0x1FFFF) << std::hex << acc << " " << int{b};
    }
}

TEST(CommandLine, SplitsPastedTextAtEveryKindOfBreak) {
    using Lines = std::vector<std::string_view>;
    // CR LF is one break, but LF CR is two, so "\n\ra" starts with two empty lines. A break at the
    // very end closes the last line and opens no new one: "a\n" is one line. Empty text still
    // yields one empty line.
    const std::pair<std::string_view, Lines> cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"line1\nline2\nline3", {"line1", "line2", "line3"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb\n\n", {"a", "", "b", ""}},
        {"\r\r\n", {"", ""}},
        {"\n\ra", {"", "", "a"}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(split_command_lines(text), lines) << ::testing::PrintToString(std::string(text));
}

} // namespace
} // namespace vantle
