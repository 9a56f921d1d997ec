// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// During a transfer the device answers with short text lines: "send N" asks for block N, a line
// beginning "can" cancels, one beginning "ack" ends the transfer. Lines end at CR or LF and every
// line is recognised by its prefix, so two replies arriving in one read are both seen. A serial
// line cuts the device's writes anywhere, so ReplyAssembler builds the lines across reads.

#include <cstdint>
#include <span>
#include <string>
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

// All recognised replies of one piece of text, in order, its last line whether ended or not;
// lines that match nothing are left out.
std::vector<Reply> parse_replies(std::span<const std::uint8_t> bytes);
std::vector<Reply> parse_replies(std::string_view text);

// Reply lines built from the bytes of any number of reads, cut anywhere.
//
// A line that ends the transfer ("can"/"ack") ends the replies: feed() stops after its line end
// and leaves what follows to the caller, which is the device's text again. A CR LF counts as one
// line end there, also when the LF comes with the next read (line_end_rest()).
//
// A device may leave its last reply without a line end. The caller completes such an unfinished
// rest with finish_rest() once no byte has followed it for a while.
class ReplyAssembler {
public:
    // A line is cut here, the longest a single read of the device gives: the rest up to its line
    // end is dropped, so a device that never ends a line cannot make it grow without bound.
    static constexpr std::size_t max_line = 1000;

    // Appends the replies of the lines that `bytes` completes to `replies` and returns how many
    // bytes were taken: all of them, or fewer when a line ended the transfer.
    std::size_t feed(std::span<const std::uint8_t> bytes, std::vector<Reply>& replies);
    // Whether an unfinished line waits for more bytes.
    bool has_rest() const { return m_has_rest; }
    // The unfinished line as it stands, cut at max_line.
    std::string_view rest() const { return m_line; }
    // Takes the unfinished line as complete; its reply, or none.
    Reply finish_rest();
    // After the transfer ended with a line ended by CR as its last byte: 1 when `bytes` begins
    // with the LF of that CR LF, else 0. Only the first bytes after the end are looked at.
    std::size_t line_end_rest(std::span<const std::uint8_t> bytes);
    // Forgets everything: a new transfer starts afresh.
    void reset();

private:
    Reply complete_line();

    std::string m_line;
    bool m_has_rest = false;
    bool m_lf_may_follow = false;
};

} // namespace vantle
