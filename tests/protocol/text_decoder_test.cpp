// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/text_decoder.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace vantle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes are copied, so the result does not depend on the life of the text passed in.
Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The test's own reading of UTF-8, written from the code point side: take the length the lead
// byte's pattern announces, gather the payload bits, then reject what is overlong, a surrogate or
// beyond U+10FFFF. Returns the sequence length at `i`, or nothing.
std::optional<std::size_t> valid_sequence_at(std::span<const std::uint8_t> s, std::size_t i) {
    // The caller must keep i below s.size(); nothing here checks it.
    const std::uint8_t lead = s[i];
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((lead & 0x80) == 0x00) {
        len = 1;
        cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        len = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        cp = lead & 0x07;
    } else {
        // Two kinds of byte end here: a continuation byte (10xxxxxx) without a lead, and 0xF8 and
        // above, which announce no valid length.
        return std::nullopt;
    }
    // A sequence that runs past the end counts as invalid, which is right only because the whole
    // input is at hand. The decoder under test must wait at this point instead.
    if (i + len > s.size())
        return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 << 6 | 0x29, or
        // 0xE9.
        cp = cp << 6 | (s[i + k] & 0x3F);
    }
    // The smallest code point that needs each length, indexed by that length; entry 0 is never
    // used. C0 80 yields 0, below the 0x80 that two bytes require, and is refused as overlong.
    constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return std::nullopt;
    return len;
}

bool is_valid_utf8(std::string_view text) {
    const Bytes b = bytes_of(text);
    for (std::size_t i = 0; i < b.size();) {
        const auto len = valid_sequence_at(b, i);
        if (!len)
            return false;
        i += *len;
    }
    return true;
}

// What the whole input must become when decoded at once: valid sequences as they are, zero bytes
// dropped, any other byte as its Latin-1 character.
std::string reference_decode(std::span<const std::uint8_t> s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        // Zero has to be tested first, since it would otherwise pass as a valid one-byte sequence
        // and be kept.
        if (s[i] == 0) {
            ++i;
        } else if (const auto len = valid_sequence_at(s, i)) {
            out.append(reinterpret_cast<const char*>(&s[i]), *len);
            i += *len;
        } else {
            // Only the failing byte is consumed, and the next one is judged afresh. Bytes below
            // 0x80 never get here, so c always fits two output bytes: 0xE9 gives 0xC0 | 3 and 0x80
            // | 0x29, which is C3 A9.
            const char32_t c = s[i++];
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The pieces share one decoder, so a sequence may span them. The closing flush brings out what is
// held at the end; without it an input ending in a lead byte would come out short.
std::string decode_in_pieces(const std::vector<Bytes>& pieces) {
    TextDecoder decoder;
    std::string out;
    for (const Bytes& piece : pieces)
        out += decoder.decode(piece);
    return out + decoder.flush();
}

// The other tests lean on this reading of UTF-8, so it is tried here on its limits: F4 8F BF BF is
// U+10FFFF, the last code point, and F4 90 80 80 is the one after it.
TEST(TextDecoder, OracleSeesWhatItShould) {
    EXPECT_TRUE(is_valid_utf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"));
    for (const std::string_view bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE9",
                                       "\xE2\x82", "\xF8\x88\x80\x80\x80", "\xBF"})
        EXPECT_FALSE(is_valid_utf8(bad)) << ::testing::PrintToString(std::string(bad));
}

struct DecodeCase {
    std::vector<std::string> pieces;                        // the reads, in order
    std::string text;                                       // everything decoded, flush included
    std::optional<std::string> before_flush = std::nullopt; // when something is held at the end
};

// A zero byte is dropped but still breaks a sequence: C3 00 A9 gives two Latin-1 characters, not
// the one that C3 A9 would form. An empty read, by contrast, leaves the held bytes waiting. Where
// "A" follows \x82 the literal is split in two, because the hex escape would otherwise swallow the
// letter.
const DecodeCase decode_cases[] = {
    {{"hello, world"}, "hello, world"},
    {{"line\r\nnext\rx\n"}, "line\r\nnext\rx\n"},
    {{"\xC3\xA9"}, "\xC3\xA9"},
    {{"\xE9"}, "\xC3\xA9", ""}, // a lead byte at the end waits for what may follow
    {{"caf\xE9!"}, "caf\xC3\xA9!"},
    {{"\xFF"}, "\xC3\xBF"},
    {{"\x80"}, "\xC2\x80"},
    {{"\xC0\x80"}, "\xC3\x80\xC2\x80"},
    {{"\xC1\xBF"}, "\xC3\x81\xC2\xBF"},
    {{"\xE0\x9F\xBF"}, "\xC3\xA0\xC2\x9F\xC2\xBF"},
    {{"\xED\xA0\x80"}, "\xC3\xAD\xC2\xA0\xC2\x80"},
    {{"\xED\x9F\xBF"}, "\xED\x9F\xBF"},
    {{"\xF4\x8F\xBF\xBF"}, "\xF4\x8F\xBF\xBF"},
    {{"\xF4\x90\x80\x80"}, "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
    {{"\xF5\x80"}, "\xC3\xB5\xC2\x80"},
    {{"\xEF\xBF\xBF"}, "\xEF\xBF\xBF"},
    {{std::string("a\0b", 3)}, "ab"},
    {{std::string("\0\0\0", 3)}, ""},
    {{std::string("\xC3\0\xA9", 3)}, "\xC3\x83\xC2\xA9"},
    {{"\xE2\x82\xAC"}, "\xE2\x82\xAC"},
    // Split across reads.
    {{"\xC3", "\xA9"}, "\xC3\xA9"},
    {{"\xE2\x82", "\xAC"}, "\xE2\x82\xAC"},
    {{"\xE2", "\x82", "\xAC"}, "\xE2\x82\xAC"},
    {{"\xF0\x9F", "", "\x98", "\x80!"}, "\xF0\x9F\x98\x80!"},
    {{"\xE2\x82", "A"},
     "\xC3\xA2\xC2\x82"
     "A"},
    {{"\xE2", "\xE2\x82\xAC"}, "\xC3\xA2\xE2\x82\xAC"},
    {{"\xE2", std::string("\0\x82\xAC", 3)}, "\xC3\xA2\xC2\x82\xC2\xAC"},
    {{"\xE0", "\x80"}, "\xC3\xA0\xC2\x80"},
    {{"\xE2"}, "\xC3\xA2", ""},
    {{"ab\xE2"}, "ab\xC3\xA2", "ab"},
    {{"\xF0\x9F\x98"}, "\xC3\xB0\xC2\x9F\xC2\x98", ""},
};

TEST(TextDecoder, Table) {
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        TextDecoder decoder;
        std::string out;
        for (const std::string& piece : c.pieces) {
            const std::string part = decoder.decode(bytes_of(piece));
            // Each part must be valid by itself, so a character may never be handed out in halves,
            // even if the joined text would be right.
            EXPECT_TRUE(is_valid_utf8(part));
            out += part;
        }
        // Without before_flush the row demands that everything is out already, which catches a
        // decoder that holds back more than it must.
        EXPECT_EQ(out, c.before_flush.value_or(c.text));
        out += decoder.flush();
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(decoder.flush(), ""); // flush empties
    }
}

// Mostly meaningful input: ASCII, whole characters of every length, cut-off sequences, broken
// leads, stray continuation bytes, zeros.
Bytes random_device_output(std::mt19937& rng, std::size_t tokens) {
    Bytes out;
    // Both bounds are included.
    auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    // Encodes by size alone and refuses nothing, so it can also produce invalid sequences. Four
    // bytes carry 21 bits, so 0x1FFFFF is the largest value that fits.
    auto encode = [&](std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | cp >> 6));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<std::uint8_t>(0xE0 | cp >> 12));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xF0 | cp >> 18));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 12 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp >> 6 & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
        }
    };
    for (std::size_t t = 0; t < tokens; ++t) {
        // The eight outcomes are equally likely; 7 falls to the default, a byte of any value.
        switch (pick(0, 7)) {
        case 0:
            for (std::uint32_t n = pick(1, 30); n > 0; --n)
                out.push_back(static_cast<std::uint8_t>(pick(0x20, 0x7E)));
            break;
        case 1:
            encode(pick(0x80, 0x7FF));
            break;
        case 2:
            encode(pick(0x800, 0xFFFF));
            break; // surrogates included: encoded, they are invalid
        case 3:
            encode(pick(0x10000, 0x1FFFFF));
            break; // beyond U+10FFFF too
        case 4: {  // a character cut short
            const std::size_t at = out.size();
            encode(pick(0x800, 0x10FFFF));
            // From 0x800 up a character takes three or four bytes. Keeping between 1 and its
            // length less 1 leaves at least the lead and always drops something, without touching
            // the bytes before `at`.
            out.resize(at + pick(1, static_cast<std::uint32_t>(out.size() - at - 1)));
            break;
        }
        case 5:
            out.push_back(static_cast<std::uint8_t>(pick(0x80, 0xFF)));
            break;
        case 6:
            // Half of these are zeros, the rest split evenly between CR and LF.
            out.push_back(pick(0, 1) ? 0x00 : static_cast<std::uint8_t>(pick(0, 1) ? '\r' : '\n'));
            break;
        default:
            out.push_back(static_cast<std::uint8_t>(pick(0, 0xFF)));
            break;
        }
    }
    return out;
}

TEST(TextDecoder, SplitsDoNotChangeTheText) {
    // The fixed seed makes every run use the same inputs, so the trial number in a failure is
    // enough to get back to it.
    std::mt19937 rng(424242);
    for (int trial = 0; trial < 2000; ++trial) {
        const Bytes input = random_device_output(rng, 1 + rng() % 60);
        const std::string expected = reference_decode(input);
        ASSERT_TRUE(is_valid_utf8(expected));

        // Decoding in one piece is checked first, so a failure further down points at the
        // splitting and not at the decoding as such.
        ASSERT_EQ(decode_in_pieces({input}), expected) << "trial " << trial;

        std::vector<Bytes> pieces;
        for (std::size_t at = 0; at < input.size();) {
            // Pieces are 0 to 5 bytes long. A zero adds an empty read and leaves `at` in place;
            // the loop still ends because later draws move it on.
            const std::size_t n = std::min<std::size_t>(rng() % 6, input.size() - at);
            pieces.emplace_back(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        }
        TextDecoder decoder;
        std::string out;
        for (const Bytes& piece : pieces) {
            const std::string part = decoder.decode(piece);
            ASSERT_TRUE(is_valid_utf8(part)) << "trial " << trial;
            out += part;
        }
        out += decoder.flush();
        ASSERT_EQ(out, expected) << "trial " << trial;
    }
}

TEST(TextDecoder, EveryByteValueAlone) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int v = 0; v < 256; ++v) {
        const Bytes one = {static_cast<std::uint8_t>(v)};
        EXPECT_EQ(decode_in_pieces({one}), reference_decode(one)) << v;
    }
}

// Long ASCII runs take the word-at-a-time path; a non-ASCII byte or a zero at each position of a
// word must still be seen.
TEST(TextDecoder, OddByteAtEveryPositionOfALongRun) {
    // 0x7F and 0x01 sit next to the values that need special care and must pass through as plain
    // ASCII. 0xE9 is a lead byte, so at the last position it is held until the flush.
    for (const std::uint8_t odd : {std::uint8_t{0x00}, std::uint8_t{0x80}, std::uint8_t{0xE9},
                                   std::uint8_t{0xFF}, std::uint8_t{0x7F}, std::uint8_t{0x01}}) {
        // For words of eight bytes, 40 positions try each place in a word five times.
        for (std::size_t pos = 0; pos < 40; ++pos) {
            Bytes input(40, 'a');
            input[pos] = odd;
            EXPECT_EQ(decode_in_pieces({input}), reference_decode(input))
                << int{odd} << " at " << pos;
        }
    }
}

} // namespace
} // namespace vantle
