#pragma once

// The text form of the session record: one line per device line, each starting with the local
// time of its first byte, "[2026-12-18 14:05:09.123] ", and decoded as the console decodes (UTF-8
// where valid, Latin-1 otherwise, zero bytes dropped). LF, CR LF and a lone CR each end a line;
// every line of the record ends with LF. A line is written as its bytes come, so the record never
// waits for a line to end.

#include "protocol/text_decoder.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantle {

class RecordText {
public:
    // The record's text for `bytes`, which arrived at `stamp` (the bracketed time, without the
    // blank after it). Valid until the next call: the room is used again, as a flood needs.
    const std::string& feed(std::span<const std::uint8_t> bytes, std::string_view stamp);
    // What the decoder still holds, as Latin-1 characters (the device has gone quiet, or the
    // record ends).
    std::string flush(std::string_view stamp);
    bool holding() const { return m_decoder.holding(); }

private:
    void add(std::string_view text, std::string_view stamp, std::string& out);

    TextDecoder m_decoder;
    std::string m_decoded;
    std::string m_out;
    bool m_in_line = false;  // the current line's time has been written
    bool m_after_cr = false; // an LF now completes a CR LF
};

// "[YYYY-MM-DD HH:MM:SS.mmm]" for a time in milliseconds since the epoch, in local time.
std::string record_stamp(std::int64_t unix_ms);

} // namespace vantle
