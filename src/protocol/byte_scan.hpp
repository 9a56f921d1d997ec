// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Passing over the bytes that need no look of their own, eight at a time: most of what a device
// prints is runs of printable ASCII, and a word of eight is tested in a few instructions where a
// byte at a time would take eight times as many.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vantle::byte_scan {

// Whether every byte of `word` is at least `lo` (at most 0x80) and, with `ascii`, below 0x80.
template <unsigned char lo, bool ascii> constexpr bool word_passes(std::uint64_t word) {
    static_assert(lo <= 0x80);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    // A byte below `lo` borrows into its top bit, which it did not have; a byte of 0x80 and
    // above has it already.
    const std::uint64_t below = (word - lo * ones) & ~word;
    return ((ascii ? below | word : below) & tops) == 0;
}

// The first byte from `p` on that is not in a whole word of eight for which `passes` holds: the
// caller looks at the bytes from there one at a time.
template <typename Passes>
const char* skip_words_where(const char* p, const char* end, Passes passes) {
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (!passes(word))
            break;
        p += 8;
    }
    return p;
}

// The same for the words passing `word_passes`.
template <unsigned char lo, bool ascii> const char* skip_words(const char* p, const char* end) {
    return skip_words_where(p, end, word_passes<lo, ascii>);
}

} // namespace vantle::byte_scan
