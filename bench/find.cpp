// SPDX-License-Identifier: GPL-3.0-or-later
// How long finding takes in a full scrollback (10,000 lines): the find bar searches as the user
// types, so each search must take no visible time. Prints milliseconds per search, in the lines
// as text and shown as a hex dump.
#include "text/console_lines.hpp"
#include "text/console_text.hpp"
#include "text/find_ignoring_case.hpp"

#include <chrono>
#include <cstdio>
#include <string>

using namespace vantle;

int main() {
    ConsoleLines lines;
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        // Appended piece by piece: GCC's -O3 takes a chain of + on "[" for an overlapping copy.
        text += '[';
        text += std::to_string(i);
        text += "] sensor ";
        text += std::to_string(i % 7);
        text += i % 97 == 0 ? ": Error 0x21, retrying" : ": reading 41.5 C, all well";
        text += i % 13 == 0 ? " caf\u00e9" : "";
        text += std::string(30, '.');
        text += "\r\n";
    }
    lines.append(text);
    const auto search = [](const ConsoleLines& in, std::initializer_list<const char*> needles) {
        for (const char* needle : needles) {
            const int rounds = 20;
            std::size_t found = 0;
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < rounds; ++r)
                found = find_ignoring_case(in, needle).size();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                rounds;
            std::printf("  %-18s %7zu matches  %7.2f ms\n", needle, found, ms);
        }
    };
    std::printf("find in %zu lines, %zu bytes\n", lines.line_count(), lines.byte_count());
    search(lines, {"error", "e", "ERROR 0X21", "caf\u00c9", "not there at all"});

    // The same lines shown as a hex dump, whose rows are made as they are searched.
    ConsoleText dumped;
    dumped.set_mode(ShowMode::hex);
    dumped.feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0);
    std::printf("find in the same %zu lines shown as a hex dump, %zu bytes\n",
                dumped.lines().line_count(), dumped.lines().byte_count());
    search(dumped.lines(), {"45 72 72", "0d 0a", "error", "not there at all"});
    return 0;
}
