// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/text_escapes.hpp"

namespace vantle {

namespace {

// Turns a typed line with backslash escapes into the bytes it stands for, in one pass that stops
// at the first escape it does not know. The result grows in a local string and reaches the
// caller's only on success. A fault holds a view into the typed text, so that text must outlive
// it.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Past the character that starts at `at`, which may be several bytes of UTF-8.
std::size_t past_char(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return text.size();
    for (++at; at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;)
        ++at;
    return at;
}

} // namespace

bool unescape_text(std::string_view typed, std::string& bytes, EscapeFault& fault) {
    std::string out;
    out.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] != '\\') {
            out += typed[i];
            continue;
        }
        // A backslash at the very end reads as a zero here and falls to the default case, where
        // the fault is the backslash alone.
        const char next = i + 1 < typed.size() ? typed[i + 1] : '\0';
        switch (next) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            const int high = i + 2 < typed.size() ? hex_value(typed[i + 2]) : -1;
            const int low = high >= 0 && i + 3 < typed.size() ? hex_value(typed[i + 3]) : -1;
            if (low < 0) {
                // As far as it was read: "\x", "\xg", "\x4" or "\x4g".
                const std::size_t end =
                    past_char(typed, high < 0 ? i + 2 : past_char(typed, i + 2));
                fault = {i, typed.substr(i, end - i)};
                return false;
            }
            out += static_cast<char>(high * 16 + low);
            // For "\x41" high is 4 and low is 1, which gives 65, "A"; two steps here, one after
            // the switch and one in the loop pass all four characters.
            i += 2;
            break;
        }
        default:
            fault = {i, typed.substr(i, past_char(typed, i + 1) - i)};
            return false;
        }
        ++i;
    }
    bytes = std::move(out);
    return true;
}

} // namespace vantle
