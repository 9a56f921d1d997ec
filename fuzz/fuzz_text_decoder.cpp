// SPDX-License-Identifier: GPL-3.0-or-later
// The console's byte-to-text decoding on arbitrary bytes: always valid UTF-8 without zero bytes,
// the same text however the bytes are cut into reads, and exactly the text an independent
// reading predicts.

#include "fuzz_check.hpp"
#include "protocol/text_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

using Bytes = std::span<const std::uint8_t>;

// The shortest UTF-8 form of a code point.
std::string encode(std::uint32_t cp) {
    std::string out;
    auto put = [&](std::uint32_t v) { out += static_cast<char>(v); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | cp >> 6);
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | cp >> 12);
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | cp >> 18);
        put(0x80 | (cp >> 12 & 0x3F));
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
    return out;
}

// A sequence is valid UTF-8 when it is the shortest form of a Unicode scalar value: gather the
// bits the lead byte's pattern announces, then encode them back and compare. That rejects
// overlong forms without a table of ranges; surrogates and values past U+10FFFF are ruled out
// by value. Returns the length of the valid sequence at `i`, if any.
std::optional<std::size_t> scalar_at(Bytes s, std::size_t i) {
    const std::uint8_t lead = s[i];
    const std::size_t len = lead < 0x80   ? 1
                            : lead < 0xC0 ? 0
                            : lead < 0xE0 ? 2
                            : lead < 0xF0 ? 3
                            : lead < 0xF8 ? 4
                                          : 0;
    if (len == 0 || i + len > s.size())
        return std::nullopt;
    std::uint32_t cp = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((s[i + k] >> 6) != 2)
            return std::nullopt;
        cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return std::nullopt;
    const std::string canonical = encode(cp);
    if (canonical != std::string_view(reinterpret_cast<const char*>(s.data() + i), len))
        return std::nullopt;
    return len;
}

bool valid_utf8_without_zero(std::string_view text) {
    const Bytes b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (std::size_t i = 0; i < b.size();) {
        const auto len = scalar_at(b, i);
        if (!len || b[i] == 0)
            return false;
        i += *len;
    }
    return true;
}

// Valid sequences stay, zero bytes go, every other byte becomes the character of its value.
std::string expected_text(Bytes s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == 0) {
            ++i;
        } else if (const auto len = scalar_at(s, i)) {
            out.append(reinterpret_cast<const char*>(s.data() + i), *len);
            i += *len;
        } else {
            out += encode(s[i++]);
        }
    }
    return out;
}

// Decodes the reads in turn, checking each piece of output as it comes.
class Reader {
public:
    void read(Bytes piece) {
        const std::string part = m_decoder.decode(piece);
        FUZZ_CHECK(valid_utf8_without_zero(part));
        m_text += part;
    }
    std::string finish() {
        const std::string rest = m_decoder.flush();
        FUZZ_CHECK(valid_utf8_without_zero(rest));
        FUZZ_CHECK(!m_decoder.holding());
        FUZZ_CHECK(m_decoder.flush().empty());
        return m_text + rest;
    }

private:
    vantle::TextDecoder m_decoder;
    std::string m_text;
};

std::string decode_cut_at(Bytes input, std::size_t cut) {
    Reader reader;
    reader.read(input.first(cut));
    reader.read(input.subspan(cut));
    return reader.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, size);
    const std::string expected = expected_text(input);

    Reader whole;
    whole.read(input);
    FUZZ_CHECK(whole.finish() == expected);

    // Every cut of a short input; one cut the first byte picks in a long one.
    constexpr std::size_t exhaustive = 64;
    if (size <= exhaustive) {
        for (std::size_t cut = 0; cut <= size; ++cut)
            FUZZ_CHECK(decode_cut_at(input, cut) == expected);
    } else {
        FUZZ_CHECK(decode_cut_at(input, data[0] * (size + 1) / 256) == expected);
    }

    // One byte a read: every character that can be split is.
    Reader bytewise;
    for (std::size_t i = 0; i < size; ++i)
        bytewise.read(input.subspan(i, 1));
    FUZZ_CHECK(bytewise.finish() == expected);
    return 0;
}
