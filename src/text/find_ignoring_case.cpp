// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/find_ignoring_case.hpp"

#include <algorithm>
#include <glib.h>

namespace vantle {

namespace {

// A line's characters in lower case, each with the byte it starts at (and the end at the back).
void lower_line(std::string_view text, std::u32string& lowered, std::vector<std::size_t>& at) {
    lowered.clear();
    at.clear();
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
        at.push_back(static_cast<std::size_t>(p - text.data()));
        lowered.push_back(g_unichar_tolower(g_utf8_get_char(p)));
    }
    at.push_back(text.size());
}

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

} // namespace

std::vector<TextRange> find_ignoring_case(const ConsoleLines& lines, std::string_view needle) {
    std::vector<TextRange> found;
    // An empty needle would match at once, and since the searches below step on by the needle's
    // length, they would never move past that match.
    if (needle.empty())
        return found;
    std::u32string want;
    std::vector<std::size_t> unused;
    lower_line(needle, want, unused);
    const bool ascii_needle = ascii(needle);
    std::string lowered_ascii(needle);
    std::transform(lowered_ascii.begin(), lowered_ascii.end(), lowered_ascii.begin(),
                   [](char c) { return static_cast<char>(g_ascii_tolower(c)); });

    std::u32string lowered;
    std::vector<std::size_t> at;
    std::string line_lowered;
    const std::uint64_t end = lines.first_line() + lines.line_count();
    for (std::uint64_t n = lines.first_line(); n < end; ++n) {
        const std::string_view text = lines.line_text(n);
        // Only an ASCII needle rules a line out by its size in bytes: the Kelvin sign takes three
        // bytes but lowers to the one-byte k, so as a needle it can match a shorter line.
        if (text.size() < needle.size() && ascii_needle)
            continue;
        // Most of what a device prints is ASCII: bytes are characters, and matching is plain.
        if (ascii_needle && ascii(text)) {
            line_lowered.assign(text);
            std::transform(line_lowered.begin(), line_lowered.end(), line_lowered.begin(),
                           [](char c) { return static_cast<char>(g_ascii_tolower(c)); });
            // The search goes on from the match's end, so matches do not overlap: "aa" is found
            // once in "aaa".
            for (std::size_t p = line_lowered.find(lowered_ascii); p != std::string::npos;
                 p = line_lowered.find(lowered_ascii, p + lowered_ascii.size()))
                found.push_back({{n, p}, {n, p + lowered_ascii.size()}});
            continue;
        }
        // An ASCII needle comes here too when the line is not ASCII, since a character such as the
        // Kelvin sign lowers to an ASCII one.
        lower_line(text, lowered, at);
        // Positions here count characters, and `at` turns them into bytes: in "éA", "a" matches
        // character 1, which is bytes 2 to 3. A match at the line's end needs the extra last
        // entry.
        for (std::size_t p = lowered.find(want); p != std::u32string::npos;
             p = lowered.find(want, p + want.size()))
            found.push_back({{n, at[p]}, {n, at[p + want.size()]}});
    }
    return found;
}

} // namespace vantle
