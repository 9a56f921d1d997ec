// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line frames of arbitrary text, checked field by field against the checksum written as
// a plain 17-bit rotating register; the file announcement, which goes out as such a line; and
// the other ways typed text goes out: a text line with its escapes, and a paste as typed.

#include "fuzz_check.hpp"
#include "protocol/command_line.hpp"
#include "protocol/key_bytes.hpp"
#include "protocol/text_escapes.hpp"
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

// Escapes stand for their bytes: every byte written as \xNN comes back, text without a backslash
// is itself, and a refusal points at a backslash and leaves the bytes as they were.
void check_text_line(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        escaped += hex;
    }
    std::string bytes;
    vantle::EscapeFault fault;
    FUZZ_CHECK(vantle::unescape_text(escaped, bytes, fault) && bytes == text);

    bytes = "as it was";
    if (vantle::unescape_text(text, bytes, fault)) {
        FUZZ_CHECK(bytes.size() <= text.size());
        if (text.find('\\') == std::string_view::npos)
            FUZZ_CHECK(bytes == text);
    } else {
        FUZZ_CHECK(bytes == "as it was");
        FUZZ_CHECK(fault.at < text.size() && text[fault.at] == '\\');
        FUZZ_CHECK(text.substr(fault.at).starts_with(fault.which) && !fault.which.empty());
    }
}

// A bracketed paste stays inside its bracket: no ESC of the text's own comes through, so no
// ESC [ 201 ~ ends it early; each line break is Enter's bytes, and nothing else is added.
void check_paste(std::string_view text) {
    const vantle::KeyChoices choices{.enter = "\r\n"};
    const std::string plain = vantle::paste_bytes(text, {}, choices);
    const std::string bracketed = vantle::paste_bytes(text, {.bracketed_paste = true}, choices);
    const std::string_view open = "\x1b[200~";
    const std::string_view close = "\x1b[201~";
    FUZZ_CHECK(bracketed.starts_with(open) && bracketed.ends_with(close));
    const std::string_view inside = std::string_view(bracketed).substr(
        open.size(), bracketed.size() - open.size() - close.size());
    FUZZ_CHECK(inside.find('\x1b') == std::string_view::npos);
    std::string without_esc = plain;
    std::erase(without_esc, '\x1b');
    FUZZ_CHECK(inside == without_esc);
    long breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') {
            ++breaks;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    FUZZ_CHECK(std::count(plain.begin(), plain.end(), '\n') == breaks);
    FUZZ_CHECK(std::count(plain.begin(), plain.end(), '\r') == breaks);
    FUZZ_CHECK(plain.size() ==
               text.size() + static_cast<std::size_t>(breaks) -
                   static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r') +
                                            std::count(text.begin(), text.end(), '\n')) +
                   static_cast<std::size_t>(breaks));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    check_frame(bytes);
    check_announcement(bytes);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_text_line(text);
    check_paste(text);
    return 0;
}
