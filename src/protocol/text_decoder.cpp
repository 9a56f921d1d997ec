// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/text_decoder.hpp"

#include "protocol/byte_scan.hpp"

#include <cstring>

namespace vantle {
namespace {

// How long a sequence the lead byte starts, 0 when it starts none (C0 and C1 could only start
// overlong forms, F5 and above only values beyond U+10FFFF).
constexpr std::size_t sequence_length(std::uint8_t lead) {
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

// What a byte becomes where it is no part of a valid sequence (a zero nothing, ASCII itself, any
// other byte the Latin-1 character of its value), and the length of the sequence it starts.
// Looked up, so that text of every kind mixed costs no guessing of branches.
struct Alone {
    std::array<char, 2> text{};
    std::uint8_t size = 0;
    std::uint8_t sequence = 0;
};

constexpr std::array<Alone, 256> alone_table() {
    std::array<Alone, 256> table{};
    for (unsigned b = 1; b < 256; ++b) {
        const auto length =
            static_cast<std::uint8_t>(sequence_length(static_cast<std::uint8_t>(b)));
        if (b < 0x80)
            table[b] = {{static_cast<char>(b), 0}, 1, length};
        else
            table[b] = {{static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))},
                        2,
                        length};
    }
    return table;
}

constexpr std::array<Alone, 256> alone = alone_table();

// A byte that is not part of valid UTF-8, as the Latin-1 character of its value. Only bytes of
// 0x80 and above get here.
void put_latin1(char*& w, std::uint8_t b) {
    std::memcpy(w, alone[b].text.data(), 2);
    w += 2;
}

void put_bytes(char*& w, const std::uint8_t* p, std::size_t n) {
    std::memcpy(w, p, n);
    w += n;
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
        if (n - i >= 8) {
            // Eight bytes of ASCII but zero, which pass as they are, at once.
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (byte_scan::word_passes<0x01, true>(word)) {
                std::memcpy(w, &word, sizeof word);
                w += sizeof word;
                i += sizeof word;
                continue;
            }
        }
        const std::uint8_t lead = p[i];
        const std::size_t len = alone[lead].sequence;
        if (len == 0) {
            // Both bytes written, however many count: the room holds two for every byte.
            std::memcpy(w, alone[lead].text.data(), 2);
            w += alone[lead].size;
            ++i;
            continue;
        }
        std::size_t k = 1;
        while (k < len && i + k < n && continues(lead, k, p[i + k]))
            ++k;
        if (k == len) {
            put_bytes(w, p + i, len);
            i += len;
        } else if (i + k == n) {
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

std::string decoded_text(std::string_view bytes) {
    TextDecoder decoder;
    std::string text = decoder.decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return text + decoder.flush();
}

} // namespace vantle
