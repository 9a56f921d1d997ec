// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many cells of the grid a character takes, the one rule that the terminal's columns, the
// wrapping into rows and the drawing all follow: a tab runs to the next stop of 8, a wide
// character takes two cells, a combining mark none (it joins the character before it), a
// character drawn as a box with its code one, and every other character one.

#include "text/utf8.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantle {

// Whether a character is drawn as a box with its code: controls, and those with no glyph of their
// own or that would move the text about (a line separator, a soft hyphen, a direction mark).
bool drawn_as_box(char32_t c);

// Cells a character from U+0300 on takes: there are the wide ones and the marks.
int cell_width_beyond_latin(char32_t c);

// Cells the character takes when it starts at column `column` (counted from the line's start,
// which for a tab is what matters). Inline for the characters before U+0300, most of any line.
inline int cell_width(char32_t c, std::uint64_t column) {
    if (c < 0x300)
        return c == '\t' ? static_cast<int>(8 - column % 8) : 1;
    return cell_width_beyond_latin(c);
}

// Cells the character at `p`, of `n` bytes of UTF-8, takes at `column`. One before U+0300, a
// tab aside a cell, is known from its first byte without decoding it.
inline int cell_width_at(const char* p, std::size_t n, std::uint64_t column) {
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0xCC)
        return lead == '\t' ? static_cast<int>(8 - column % 8) : 1;
    return cell_width_beyond_latin(utf8::decode(p, n));
}

// Whether each of the eight bytes of `word` is a character of one cell: ASCII but a tab (a
// blank, a control drawn as a box and DEL take one cell too). A word at a time passes over most
// of a line.
constexpr bool one_cell_bytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    // A byte that is a tab is zero here, and only a zero byte borrows into a top bit it lacked.
    const std::uint64_t tabs = word ^ ('\t' * ones);
    return ((word | ((tabs - ones) & ~tabs)) & tops) == 0;
}

// Bytes of the character that `lead` starts when that character takes one cell wherever it
// stands, as cell_width_at finds; 0 when its width takes a closer look (a tab, a character from
// U+0300 on). Looked up: in text of ASCII and Latin-1 mixed, the lengths vary at random, and a
// guessed branch for each would go wrong half the time.
inline std::size_t one_cell_length(unsigned char lead) {
    static constexpr auto table = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned b = 0; b < 0xCC; ++b)
            t[b] = b < 0x80 ? (b == '\t' ? 0 : 1) : b >= 0xC0 ? 2 : 0;
        return t;
    }();
    return table[lead];
}

// How many characters start among the eight bytes of `word`, a piece of valid UTF-8 that may
// begin or end inside a character, when each of them takes one cell wherever it stands, as
// one_cell_length finds; -1 when one may not. Nothing of it waits on what the bytes are, so a run
// of ASCII and Latin-1 mixed is counted a word at a time.
constexpr int one_cell_chars(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    const std::uint64_t tabs = word ^ ('\t' * ones);
    // A byte that is a tab is zero here, and only a zero byte borrows into a top bit it lacked.
    const std::uint64_t tab = (tabs - ones) & ~tabs & tops;
    // A lead byte of 0xCC and up, of a character from U+0300 on (continuation bytes are below).
    const std::uint64_t beyond = ((word & ~tops) + 0x34 * ones) & word & tops;
    if ((tab | beyond) != 0)
        return -1;
    // Continuation bytes, 10xxxxxx, start no character; their top bits summed by a multiply.
    const std::uint64_t continuations = word & ~(word << 1) & tops;
    return 8 - static_cast<int>(((continuations >> 7) * ones) >> 56);
}

// The same for a character that is not a tab; it takes no column into account.
inline int cell_width(char32_t c) {
    return cell_width(c, 0);
}

} // namespace vantle
