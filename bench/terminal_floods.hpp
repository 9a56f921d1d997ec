// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a device floods the console with: plain 80-column lines, a line that never ends, noise,
// coloured log lines as Zephyr prints them, lines with a colour for every character, an escape
// soup of sequences valid, broken and overlong mixed with text, and a long line edited at its
// end over and over.

#include <cstdint>
#include <cstdio>
#include <string>

namespace vantle::bench {

inline std::string plain_lines() {
    std::string line(79, ' ');
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char>('!' + i % 90);
    return line + '\n';
}

// A line that never ends: the alphabet over and over.
inline std::string endless_line(std::size_t size = 997) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Noise: every byte value, zero bytes and invalid UTF-8 included, from a fixed generator.
inline std::string noise(std::size_t size = 64 * 1024, std::uint32_t seed = 2463534242u) {
    std::string bytes(size, ' ');
    for (auto& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed);
    }
    return bytes;
}

// A thousand lines of Zephyr's logging, its levels in their colours.
inline std::string coloured_lines() {
    static const char* const levels[] = {"\x1b[1;32m", "<inf>", "\x1b[1;33m", "<wrn>",
                                         "\x1b[1;31m", "<err>", "",           "<dbg>"};
    static const char* const messages[] = {"main: sensor ready", "net: link up, 100 Mbit/s",
                                           "bt_hci_core: HCI transport opened",
                                           "flash: erase of sector 12 done"};
    std::string out;
    char line[160];
    for (int i = 0; i < 1000; ++i) {
        const int level = i % 7 == 0 ? 1 : i % 13 == 0 ? 2 : i % 5 == 0 ? 3 : 0;
        std::snprintf(line, sizeof line, "%s[00:%02d:%02d.%03d,%03d] %s %s%s\r\n",
                      levels[2 * level], i / 600 % 60, i / 10 % 60, i % 1000, i * 7 % 1000,
                      levels[2 * level + 1], messages[i % 4], level == 3 ? "" : "\x1b[0m");
        out += line;
    }
    return out;
}

// Lines of 66 characters, each character in a colour of its own from the 256-colour table, and
// the looks reset at the end: 732 bytes a line.
inline std::string palette_lines(int count = 1000) {
    std::string out;
    char cell[16];
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 66; ++c) {
            std::snprintf(cell, sizeof cell, "\x1b[38;5;%dm%c", 10 + (i + c) % 90,
                          static_cast<char>('A' + c % 26));
            out += cell;
        }
        out += "\x1b[0m\r\n";
    }
    return out;
}

// A line the device keeps editing at its end, as a spinner or a counter does: the line as it
// stands (`edited_line_text`), then a backspace and a character over and over.
inline std::string edited_line_text(std::size_t size = 100 * 1000) {
    return endless_line(size);
}
inline std::string edits_at_the_end() {
    return "\bx";
}

// Every kind of sequence the terminal meets, and what is not one, chosen by a fixed generator.
inline std::string escape_soup(std::size_t size, std::uint32_t seed = 2463534242u) {
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    static const char* const pieces[] = {
        "\x1b[0m",
        "\x1b[1;31m",
        "\x1b[0;32m",
        "\x1b[38;5;208m",
        "\x1b[48;2;10;20;30m",
        "\x1b[38:2::1:2:3m",
        "\x1b[4;7;9m",
        "\x1b[22;23;24;27;29m",
        "\x1b[2D",
        "\x1b[C",
        "\x1b[5G",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[2K",
        "\b",
        "\b\b\b",
        "\r",
        "\r\n",
        "\n",
        "\x1b[2J",
        "\x1b[H",
        "\x1b[6n",
        "\x1b[?25l",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b(B",
        "\x1b]0;title\a",
        "\x1b]8;;http://example.com/\x1b\\",
        "\x1bPq#0\x1b\\",
        // Broken off, overlong, and left alone.
        "\x1b[1;3\n",
        "\x1b\x01",
        "\x1b[31\x1b[32m",
        "\x1b]0;no end\n",
        "\x1b[1 2m",
        "\x1b[1111111111111111111111111111111111111111111111111111111111111111111111m",
        "\x1b",
        "\xc2\x9b"
        "31m",
        "\x1b[\xc3\xa9",
        // Text.
        "hello",
        "sensor ready ",
        "0123456789",
        "\xc3\xa9t\xc3\xa9 ",
        "\xe6\x97\xa5\xe6\x9c\xac ",
        "\t",
        " ",
        "[00:00:01.234,567] <inf> main: ",
    };
    constexpr std::size_t count = sizeof pieces / sizeof pieces[0];
    std::string out;
    out.reserve(size + 128);
    while (out.size() < size)
        out += pieces[next() % count];
    return out;
}

} // namespace vantle::bench
