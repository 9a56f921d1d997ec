// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line frames of arbitrary text, checked field by field against the checksum written as
// a plain 17-bit rotating register; and the file announcement, which goes out as such a line.

#include "fuzz_check.hpp"
#include "protocol/command_line.hpp"
#include "protocol/transfer.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::uint32_t rotl17(std::uint32_t r) {
    return ((r << 1) | (r >> 16)) & 0x1FFFF;
}

// The byte as the device's signed char, widened to 16 bits.
std::uint32_t sign_extended(std::uint8_t b) {
    return static_cast<std::uint32_t>(static_cast<std::int8_t>(b)) & 0xFFFF;
}

void check_frame(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t n = bytes.size();

    std::uint32_t r = 0;
    std::int32_t acc = 0;
    for (const std::uint8_t b : bytes) {
        r = rotl17(r ^ sign_extended(b));
        acc = vantle::checksum_step(acc, b);
        FUZZ_CHECK((static_cast<std::uint32_t>(acc) & 0x1FFFF) == r);
    }
    const auto sum = static_cast<std::uint16_t>(r & 0xFFFF);
    FUZZ_CHECK(vantle::command_line_checksum(bytes) == sum);
    FUZZ_CHECK(vantle::command_line_checksum(text) == sum);

    const std::vector<std::uint8_t> frame = vantle::command_line_frame(text);
    FUZZ_CHECK(frame.size() == n + 3);
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), frame.begin()));
    FUZZ_CHECK(frame[n] == 0x0A);
    FUZZ_CHECK(frame[n + 1] == (sum & 0xFF));
    FUZZ_CHECK(frame[n + 2] == (sum >> 8));
}

// The first eight bytes are the size, the rest the name.
void check_announcement(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8)
        return;
    std::int64_t size = 0;
    std::memcpy(&size, bytes.data(), sizeof size);
    const auto rest = bytes.subspan(8);
    const std::string_view name(reinterpret_cast<const char*>(rest.data()), rest.size());

    char decimal[32];
    std::snprintf(decimal, sizeof decimal, "%" PRId64, size);
    const std::string text = vantle::announcement_text(name, size);
    FUZZ_CHECK(text == "rcv " + std::string(name) + " " + decimal);

    const bool fits_int32 = size >= 0 && size <= std::numeric_limits<std::int32_t>::max();
    const bool plain = std::none_of(rest.begin(), rest.end(),
                                    [](std::uint8_t b) { return b < 0x20 || b == 0x7F; });
    using vantle::AnnounceProblem;
    const AnnounceProblem want = !fits_int32 ? AnnounceProblem::too_large
                                 : !plain    ? AnnounceProblem::control_character
                                 : text.size() > vantle::max_command_text
                                     ? AnnounceProblem::too_long
                                     : AnnounceProblem::none;
    const AnnounceProblem got = vantle::check_announcement(name, size);
    FUZZ_CHECK(got == want);
    if (got == AnnounceProblem::none) {
        // An accepted announcement fits the device's 256-byte line, with one line feed: its last.
        const std::vector<std::uint8_t> frame = vantle::command_line_frame(text);
        FUZZ_CHECK(frame.size() <= 256);
        FUZZ_CHECK(std::count(frame.begin(), frame.end() - 2, std::uint8_t{0x0A}) == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    check_frame(bytes);
    check_announcement(bytes);
    return 0;
}
