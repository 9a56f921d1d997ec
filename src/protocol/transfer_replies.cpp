// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/transfer_replies.hpp"

#include <algorithm>
#include <limits>

namespace vantle {
namespace {

// Recognises the device's reply lines, either in one piece of text or, through ReplyAssembler,
// across reads cut anywhere; parse_reply_line() decides what a line means for both. feed() gathers
// a line until its CR or LF and stops after a cancel or an ack. line_end_rest() then takes an LF
// that was still to come, and finish_rest() completes a line that got no end.
bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::int32_t leading_int(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_c_space(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    // The magnitude saturates just past the int32 range, so long digit strings cannot overflow.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (s[i] - '0');
        // Held at 2147483648 after each digit, so the next multiplication by ten stays far inside
        // 64 bits.
        if (magnitude > limit)
            magnitude = limit;
    }
    // The full limit is needed here, as -2147483648 is a valid int32; the positive side stops one
    // lower, at 2147483647.
    if (negative)
        return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(std::min(magnitude, limit - 1));
}

} // namespace

Reply parse_reply_line(std::string_view line) {
    if (line.starts_with("send"))
        return {ReplyKind::send, leading_int(line.substr(4))};
    if (line.starts_with("can"))
        return {ReplyKind::cancel, 0};
    if (line.starts_with("ack"))
        return {ReplyKind::ack, 0};
    return {};
}

std::vector<Reply> parse_replies(std::string_view text) {
    std::vector<Reply> replies;
    while (!text.empty()) {
        // The empty line between a CR and its LF matches no prefix, so it needs no case of its
        // own.
        const std::size_t end = text.find_first_of("\r\n");
        const Reply reply = parse_reply_line(text.substr(0, end));
        if (reply.kind != ReplyKind::none)
            replies.push_back(reply);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return replies;
}

std::vector<Reply> parse_replies(std::span<const std::uint8_t> bytes) {
    return parse_replies(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace vantle

namespace vantle {

namespace {

bool ends_transfer(const Reply& reply) {
    return reply.kind == ReplyKind::cancel || reply.kind == ReplyKind::ack;
}

} // namespace

Reply ReplyAssembler::complete_line() {
    const Reply reply = parse_reply_line(m_line);
    m_line.clear();
    m_has_rest = false;
    return reply;
}

std::size_t ReplyAssembler::feed(std::span<const std::uint8_t> bytes, std::vector<Reply>& replies) {
    // An LF still expected after a CR counts only for line_end_rest(); feeding more bytes gives it
    // up.
    m_lf_may_follow = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c != '\r' && c != '\n') {
            m_has_rest = true;
            // The prefix stands at the front, so a line cut here is still recognised.
            if (m_line.size() < max_line)
                m_line.push_back(c);
            continue;
        }
        if (!m_has_rest)
            continue; // the LF of a CR LF, or an empty line
        const Reply reply = complete_line();
        if (reply.kind == ReplyKind::none)
            continue;
        replies.push_back(reply);
        if (!ends_transfer(reply))
            continue;
        // In "ack\r\nOK" the CR is at 3, so taken is 4, then 5 with the LF, and "OK" is left to
        // the caller. With the CR as the last byte, only the next read can tell.
        std::size_t taken = i + 1;
        if (c == '\r') {
            if (taken < bytes.size())
                taken += bytes[taken] == '\n';
            else
                m_lf_may_follow = true;
        }
        return taken;
    }
    return bytes.size();
}

Reply ReplyAssembler::finish_rest() {
    if (!m_has_rest)
        return {};
    return complete_line();
}

std::size_t ReplyAssembler::line_end_rest(std::span<const std::uint8_t> bytes) {
    // An empty read tells nothing about the LF, so the flag stays set for the next one.
    if (bytes.empty())
        return 0;
    const bool lf = m_lf_may_follow && bytes[0] == '\n';
    m_lf_may_follow = false;
    return lf ? 1 : 0;
}

void ReplyAssembler::reset() {
    m_line.clear();
    m_has_rest = false;
    m_lf_may_follow = false;
}

} // namespace vantle
