// SPDX-License-Identifier: GPL-3.0-or-later
// How long finding takes in a full scrollback (10,000 lines): the find bar searches as the user
// types, so each search must take no visible time. Prints milliseconds per search.
#include "text/console_lines.hpp"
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
    std::printf("find in %zu lines, %zu bytes\n", lines.line_count(), lines.byte_count());
    for (const char* needle : {"error", "e", "ERROR 0X21", "caf\u00c9", "not there at all"}) {
        const int rounds = 20;
        std::size_t found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            found = find_ignoring_case(lines, needle).size();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() /
            rounds;
        std::printf("  %-18s %7zu matches  %7.2f ms\n", needle, found, ms);
    }
    return 0;
}
