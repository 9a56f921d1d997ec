#pragma once

// During a transfer the device answers with short text lines: "send N" asks for block N, a line
// beginning "can" cancels, one beginning "ack" ends the transfer. Each read is split into lines at
// CR and LF and every line is recognised by its prefix, so two replies arriving in one read are
// both seen. Nothing is carried over between reads: the device sends each reply in one piece.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantle {

enum class ReplyKind { none, send, cancel, ack };

struct Reply {
    ReplyKind kind = ReplyKind::none;
    std::int32_t block = 0; // the requested block for `send`, else 0
    bool operator==(const Reply&) const = default;
};

// Case-sensitive prefix tests in the order "send", "can", "ack". The number after "send" is read
// as atoi reads it (white space, optional sign, digits), except that values beyond the 32-bit
// range are clamped to it where atoi's result would be undefined. A zero byte acts as the end of
// the line, as in a C string: it matches no prefix and stops the number.
Reply parse_reply_line(std::string_view line);

// All recognised replies of one read, in order; lines that match nothing are left out.
std::vector<Reply> parse_replies(std::span<const std::uint8_t> bytes);
std::vector<Reply> parse_replies(std::string_view text);

} // namespace vantle
