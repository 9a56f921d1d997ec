// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/send_as.hpp"

#include <array>

namespace vantle {

namespace {

// Holds the one table of ways a typed line can be sent, answers lookups into it by enum value or
// by name, and builds a text line from the ending found there. The rows must stand in the order of
// the SendAs enumerators, because send_as_choice() uses the enum's value as the index.
constexpr std::array<SendAsChoice, 5> choices = {{
    {SendAs::command, "command", "Device Command", "", ""},
    {SendAs::lf, "lf", "Text + LF", "text + LF", "\n"},
    {SendAs::cr, "cr", "Text + CR", "text + CR", "\r"},
    {SendAs::crlf, "crlf", "Text + CR LF", "text + CR LF", "\r\n"},
    {SendAs::none, "none", "Text Only", "text only", ""},
}};

} // namespace

std::span<const SendAsChoice> send_as_choices() {
    return choices;
}

const SendAsChoice& send_as_choice(SendAs mode) {
    return choices[static_cast<std::size_t>(mode)];
}

std::optional<SendAs> send_as_named(std::string_view name) {
    for (const SendAsChoice& choice : choices)
        if (choice.name == name)
            return choice.mode;
    return std::nullopt;
}

// With crlf, "ab" becomes the four bytes 61 62 0D 0A.
std::vector<std::uint8_t> text_line(std::string_view bytes, SendAs mode) {
    const std::string_view ending = send_as_choice(mode).ending;
    std::vector<std::uint8_t> line;
    line.reserve(bytes.size() + ending.size());
    line.insert(line.end(), bytes.begin(), bytes.end());
    line.insert(line.end(), ending.begin(), ending.end());
    return line;
}

} // namespace vantle
