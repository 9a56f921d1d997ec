// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text form of the session record: one line per device line, each starting with the local
// time of its first byte, "[2026-12-18 14:05:09.123] ". It is made from the text exactly as the
// console decoded it for showing (TextDecoder), so both agree and the bytes are decoded once. LF,
// CR LF and a lone CR each end a line, also when CR and LF come in different pieces; every line
// of the record ends with LF. A line is written as its text comes, so the record never waits for
// a line to end.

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
    bool m_in_line = false;  // the current line's time has been written
    bool m_after_cr = false; // an LF now completes a CR LF
};

// "[YYYY-MM-DD HH:MM:SS.mmm]" for a time in milliseconds since the epoch, in local time.
std::string record_stamp(std::int64_t unix_ms);

} // namespace vantle
