// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every bound the scrollback keeps, in one place; the README states them as they are here.
//
// The lines and characters are what the user is promised: the last `max_lines` lines, and of
// those no more than the last `max_chars` characters, whichever limit comes first (the oldest
// lines go whole, but for a line alone longer than the character limit, which loses only its
// oldest rows). A line shown as a hex dump counts as the bytes it shows, or as the text it showed
// before if that was less.
//
// Beside the text the scrollback keeps the bytes that arrived for each line whose text is not
// those very bytes (a line with escape sequences, invalid UTF-8, edits), so that it can be shown
// another way. They are held to four bytes for each character of the limit, which keeps the
// promise for coloured text: 10,000 lines of 66 characters each with a 256-colour code of its
// own (732 bytes a line) fit, as do 2 Mi characters with three bytes of sequence each. Past it,
// the oldest lines go whole. The line being written keeps its newest bytes only, half a byte for
// each character of the limit, so that a line that never ends, shown as a hex dump while it is
// written (some four characters a byte), stays near the character limit.

#include <cstddef>

namespace vantle {

struct ScrollbackLimits {
    int max_lines = 10000;           // oldest lines are dropped past this
    int max_chars = 2 * 1024 * 1024; // and past this many characters

    // The bytes kept apart from the text, in all.
    std::size_t arrived_bytes() const { return 4 * static_cast<std::size_t>(max_chars); }
    // Of those, what the line being written keeps: its newest.
    std::size_t written_line_bytes() const { return static_cast<std::size_t>(max_chars) / 2; }
};

} // namespace vantle
