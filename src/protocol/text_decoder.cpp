// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/text_decoder.hpp"

#include "protocol/byte_scan.hpp"

#include <cstring>

namespace vantle {
namespace {

// How long a sequence the lead byte starts, 0 when it starts none (C0 and C1 could only start
// overlong forms, F5 and above only values beyond U+10FFFF).
std::size_t sequence_length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `b` may stand at position `pos` (1 and up) of the sequence `lead` starts. The second
// byte's narrower ranges rule out overlong forms (E0, F0), surrogates (ED) and values above
// U+10FFFF (F4).
bool continues(std::uint8_t lead, std::size_t pos, std::uint8_t b) {
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (pos == 1) {
        switch (lead) {
        case 0xE0:
            lo = 0xA0;
            break;
        case 0xED:
            hi = 0x9F;
            break;
        case 0xF0:
            lo = 0x90;
            break;
        case 0xF4:
            hi = 0x8F;
            break;
        default:
            break;
        }
    }
    return b >= lo && b <= hi;
}

// A byte that is not part of valid UTF-8, as the Latin-1 character of its value. Only bytes of
// 0x80 and above get here.
void put_latin1(char*& w, std::uint8_t b) {
    *w++ = static_cast<char>(0xC0 | (b >> 6));
    *w++ = static_cast<char>(0x80 | (b & 0x3F));
}

void put_bytes(char*& w, const std::uint8_t* p, std::size_t n) {
    std::memcpy(w, p, n);
    w += n;
}

// Length of the leading run of bytes 0x01..0x7F, which pass unchanged.
std::size_t ascii_run(const std::uint8_t* p, std::size_t n) {
    const auto* text = reinterpret_cast<const char*>(p);
    std::size_t i =
        static_cast<std::size_t>(byte_scan::skip_words<0x01, true>(text, text + n) - text);
    while (i < n && p[i] != 0 && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

std::string TextDecoder::decode(std::span<const std::uint8_t> bytes) {
    std::string out;
    decode(bytes, out);
    return out;
}

void TextDecoder::decode(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    // Written through a pointer into room for the worst case, every byte shown as a two-byte
    // Latin-1 character, then cut to size: no capacity check per byte.
    out.resize(2 * (n + m_held_size));
    char* w = out.data();
    std::size_t i = 0;

    if (m_held_size > 0) {
        std::array<std::uint8_t, 4> seq{};
        std::size_t k = m_held_size;
        std::memcpy(seq.data(), m_held.data(), k);
        m_held_size = 0;
        const std::size_t len = sequence_length(seq[0]);
        while (k < len && i < n && continues(seq[0], k, p[i]))
            seq[k++] = p[i++];
        if (k == len) {
            put_bytes(w, seq.data(), len);
        } else if (i == n) {
            std::memcpy(m_held.data(), seq.data(), k);
            m_held_size = k;
            out.resize(static_cast<std::size_t>(w - out.data()));
            return;
        } else {
            // Broken off: the lead and its continuation bytes are each shown as Latin-1, as they
            // would be had they arrived in this read.
            for (std::size_t j = 0; j < k; ++j)
                put_latin1(w, seq[j]);
        }
    }

    while (i < n) {
        const std::size_t run = ascii_run(p + i, n - i);
        put_bytes(w, p + i, run);
        i += run;
        if (i == n)
            break;

        const std::uint8_t lead = p[i];
        if (lead == 0) {
            ++i;
            continue;
        }
        const std::size_t len = sequence_length(lead);
        std::size_t k = 1;
        while (k < len && i + k < n && continues(lead, k, p[i + k]))
            ++k;
        if (len != 0 && k == len) {
            put_bytes(w, p + i, len);
            i += len;
        } else if (len != 0 && i + k == n) {
            std::memcpy(m_held.data(), p + i, k);
            m_held_size = k;
            i = n;
        } else {
            // The continuation bytes after a broken lead cannot start a sequence, so moving on by
            // one byte shows each of them as Latin-1 too.
            put_latin1(w, lead);
            ++i;
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string TextDecoder::flush() {
    std::string out(2 * m_held_size, '\0');
    char* w = out.data();
    for (std::size_t j = 0; j < m_held_size; ++j)
        put_latin1(w, m_held[j]);
    m_held_size = 0;
    return out;
}

} // namespace vantle
