// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text form of the session record: one line per device line, each starting with the local
// time of its first byte, "[2026-12-18 14:05:09.123] ". It is made from the text exactly as the
// console read it for showing, decoded and with each of the view's line ends as one LF, so both
// agree and the bytes are decoded once: an LF ends a line of the record, and a CR is text, as
// the view keeps it inside a line when it returns to the line's start. A line is written as its
// text comes, so the record never waits for a line to end.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantle {

class RecordText {
public:
    // The record's text for `text` (valid UTF-8), which arrived at `stamp` (the bracketed time,
    // without the blank after it). Valid until the next call: the room is used again, as a
    // flood needs.
    const std::string& feed(std::string_view text, std::string_view stamp);

private:
    std::string m_out;
    bool m_in_line = false; // the current line's time has been written
};

// "[YYYY-MM-DD HH:MM:SS.mmm]" for a time in milliseconds since the epoch, in local time.
std::string record_stamp(std::int64_t unix_ms);

} // namespace vantle
