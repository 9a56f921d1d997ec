// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/script.hpp"

#include <charconv>

namespace vantle::sim {

namespace {

// Turns the command-line form of a script into steps. parse_script() has split() cut the text at
// unescaped commas and gives each part to parse_step(), which tells raw text from words and
// numbers and resolves escapes in raw text only. The first wrong part ends the parse: its message
// is left in `error` and no steps are returned. An empty form still yields one empty part, which
// is refused as no step.
std::optional<std::int64_t> parse_int(std::string_view s) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view s, std::string& error) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) {
            error = "a backslash ends the text";
            return std::nullopt;
        }
        switch (s[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
        case ',':
            out += s[i];
            break;
        case 'x': {
            // A missing digit gives -1 just as a wrong one does, so \x4 at the end of the text is
            // refused without reading past it.
            const int hi = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
            const int lo = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                error = "\\x wants two hex digits";
                return std::nullopt;
            }
            // \x41 gives 4 * 16 + 1 = 65, the letter A. The step of 2 ends on the last digit, and
            // the loop passes it.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + s[i];
            return std::nullopt;
        }
    }
    return out;
}

// Splits at commas that no backslash escapes; the escapes stay for unescape().
std::vector<std::string_view> split(std::string_view form) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        // Skipping the character after a backslash keeps a\,b in one part, yet splits after a\\,
        // where the second backslash is the one skipped.
        if (form[i] == '\\')
            ++i;
        else if (form[i] == ',') {
            parts.push_back(form.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(form.substr(start));
    return parts;
}

std::optional<Step> parse_step(std::string_view part, std::string& error) {
    // Only leading blanks are dropped here, because blanks at the end of a raw step belong to its
    // text.
    std::string_view lead = part;
    while (!lead.empty() && lead.front() == ' ')
        lead.remove_prefix(1);
    if (lead.starts_with("raw")) {
        // The first colon ends the head, so raw@3:a:b has the head @3 and the text a:b.
        const std::size_t colon = lead.find(':');
        if (colon == std::string_view::npos) {
            error = "raw wants ':' before its text";
            return std::nullopt;
        }
        const std::string_view head = lead.substr(3, colon - 3);
        auto text = unescape(lead.substr(colon + 1), error);
        if (!text)
            return std::nullopt;
        if (head.empty())
            return Step::raw(std::move(*text));
        const auto block = head.starts_with('@') ? parse_int(head.substr(1)) : std::nullopt;
        if (!block) {
            error = "raw@N wants a block number, not \"" + std::string(head) + "\"";
            return std::nullopt;
        }
        return Step::raw_request(std::move(*text), *block);
    }
    const std::string_view word = trim(part);
    if (word == "ack")
        return Step::ack();
    if (word == "can")
        return Step::can();
    // Takes a minus sign but no plus sign, so -1 is a block and +1 is no step.
    if (const auto block = parse_int(word))
        return Step::request(*block);
    error = "not a step: \"" + std::string(word) + "\"";
    return std::nullopt;
}

} // namespace

std::optional<std::vector<Step>> parse_script(std::string_view form, std::string& error) {
    std::vector<Step> steps;
    for (const std::string_view part : split(form)) {
        auto step = parse_step(part, error);
        if (!step)
            return std::nullopt;
        steps.push_back(std::move(*step));
    }
    return steps;
}

} // namespace vantle::sim
