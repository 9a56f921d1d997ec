// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading and writing characters of text already known to be valid UTF-8.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantle::utf8 {

// Bytes of the character whose first byte is `lead`.
constexpr std::size_t length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

constexpr bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether a character starts at `c`.
constexpr bool is_lead(char c) {
    return !is_continuation(c);
}

inline std::size_t count_chars(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), is_lead));
}

// The character at `p`, of `n` bytes, and `n`.
inline char32_t decode(const char* p, std::size_t n) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(p[i] & 0x3F); };
    const auto lead = static_cast<unsigned char>(p[0]);
    switch (n) {
    case 1:
        return lead;
    case 2:
        return (lead & 0x1Fu) << 6 | byte(1);
    case 3:
        return (lead & 0x0Fu) << 12 | byte(1) << 6 | byte(2);
    default:
        return (lead & 0x07u) << 18 | byte(1) << 12 | byte(2) << 6 | byte(3);
    }
}

inline void append(std::string& out, char32_t c) {
    const auto put = [&](char32_t v) { out.push_back(static_cast<char>(v)); };
    if (c < 0x80) {
        put(c);
    } else if (c < 0x800) {
        put(0xC0 | c >> 6);
        put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        put(0xE0 | c >> 12);
        put(0x80 | (c >> 6 & 0x3F));
        put(0x80 | (c & 0x3F));
    } else {
        put(0xF0 | c >> 18);
        put(0x80 | (c >> 12 & 0x3F));
        put(0x80 | (c >> 6 & 0x3F));
        put(0x80 | (c & 0x3F));
    }
}

} // namespace vantle::utf8
