// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The device prints bytes, mostly ASCII, sometimes UTF-8, sometimes Latin-1 or noise; the console
// view needs valid UTF-8 and must not drop what it cannot decode. Valid UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF) passes through as its characters; every other byte is
// shown as the Latin-1 character of the same value. Reads can split a character, so up to three
// bytes of a sequence that is valid so far are held for the next call. Zero bytes are dropped:
// the view cannot show them and the text after them is still worth showing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantle {

class TextDecoder {
public:
    // Always valid UTF-8; may keep the last few bytes back until the next call or flush().
    std::string decode(std::span<const std::uint8_t> bytes);
    // The same into `out`, replacing what it held: its room is used again.
    void decode(std::span<const std::uint8_t> bytes, std::string& out);
    // What is held, as Latin-1 characters; the decoder is then empty.
    std::string flush();
    // Whether bytes of an unfinished character wait for the next call.
    bool holding() const { return m_held_size != 0; }
    // How many: the last bytes given, which the next call goes on from.
    std::size_t held_bytes() const { return m_held_size; }

private:
    std::array<std::uint8_t, 3> m_held{};
    std::size_t m_held_size = 0;
};

// Bytes that come whole (a file's, a name's), decoded as above: a character cut at their end shows
// as its Latin-1 characters.
std::string decoded_text(std::string_view bytes);

} // namespace vantle
