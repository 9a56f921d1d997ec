/*
 * Checks how the text a device writes back is split into lines and read as send, cancel or ack
 * replies. One table gives each read together with the replies it must yield, and it is run
 * through both the text and the byte overload. Further tests take single lines and one very long
 * read. Everything here parses a complete read at once, so no state passes from one call to the
 * next.
 */
#include "protocol/reply_lines.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// GoogleTest finds this through the namespace of Reply, so it has to stay outside the unnamed
// namespace below.
void PrintTo(const Reply& r, std::ostream* os) {
    // Indexed by the value of ReplyKind, so the names must keep the order of its enumerators.
    static constexpr const char* names[] = {"none", "send", "cancel", "ack"};
    *os << names[static_cast<int>(r.kind)];
    if (r.kind == ReplyKind::send)
        *os << " " << r.block;
}

namespace {

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();

Reply send(std::int32_t n) {
    return {ReplyKind::send, n};
}
const Reply cancel{ReplyKind::cancel, 0};
const Reply ack{ReplyKind::ack, 0};

struct ReadCase {
    std::string bytes; // one read
    std::vector<Reply> replies;
};

// A reply is known by how its line begins, in lower case and without leading space: "can" is
// enough, " send 1" is nothing. A missing or unreadable number counts as 0, and one out of range
// stops at the nearest int32 limit. A zero byte ends the text of its line but not the read, so the
// ack after "send 3\0\n" is still seen.
const ReadCase read_cases[] = {
    {"send 7", {send(7)}},
    {"send7", {send(7)}},
    {"send", {send(0)}},
    {"send 3\nack", {send(3), ack}},
    {"send 3\r\nack\r\n", {send(3), ack}},
    {"cancelled", {cancel}},
    {"can", {cancel}},
    {"acknowledged", {ack}},
    {"ack", {ack}},
    {"Send 1", {}},
    {"sen 1", {}},
    {" send 1", {}},
    {"", {}},
    {"\r\n\r\n", {}},
    {"send -4", {send(-4)}},
    {"send +2", {send(2)}},
    {"send 99999999999", {send(int_max)}},
    {"send -99999999999", {send(int_min)}},
    {"send 2147483647", {send(int_max)}},
    {"send 2147483648", {send(int_max)}},
    {"send -2147483648", {send(int_min)}},
    {"send 000000000000000000000012", {send(12)}},
    {"send \t 5x", {send(5)}},
    {"send \v\f 6", {send(6)}},
    {"send x5", {send(0)}},
    {"send -", {send(0)}},
    {"send +-3", {send(0)}},
    {"sendcan", {send(0)}},
    {"noise\nsend 1\rgarbage\n\ncan", {send(1), cancel}},
    {"send 1\nsend 1\nsend 2", {send(1), send(1), send(2)}},
    {std::string("send 1\0 2", 9), {send(1)}},
    {std::string("send 3\0\nack", 11), {send(3), ack}},
    {std::string("\0ack", 4), {}},
    {std::string("send\0 9", 7), {send(0)}},
};

TEST(ReplyLines, OneReadATable) {
    for (const ReadCase& c : read_cases) {
        // PrintToString escapes line ends and zero bytes, which would garble or cut the trace.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(parse_replies(c.bytes), c.replies);
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(parse_replies(std::span(p, c.bytes.size())), c.replies);
    }
}

TEST(ReplyLines, SingleLine) {
    EXPECT_EQ(parse_reply_line("send 12"), send(12));
    EXPECT_EQ(parse_reply_line("cancel"), cancel);
    EXPECT_EQ(parse_reply_line("ackack"), ack);
    EXPECT_EQ(parse_reply_line("hello"), Reply{});
}

// A read far beyond any line buffer: every request is seen, in order.
TEST(ReplyLines, LargeReadKeepsEveryLine) {
    std::string read;
    std::vector<Reply> expected;
    for (std::int32_t n = 0; n < 5000; ++n) {
        // Odd numbers end in \r\n and even ones in \n, so both endings are mixed within one read.
        read += "send " + std::to_string(n) + (n % 2 ? "\r\n" : "\n");
        expected.push_back(send(n));
    }
    read += "ack";
    expected.push_back(ack);
    EXPECT_EQ(parse_replies(read), expected);
}

} // namespace
} // namespace vantle
