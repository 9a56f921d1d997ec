// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/transfer_replies.hpp"
#include "support/reply_exchange.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// Makes a failed comparison show the kind and block of a Reply instead of its raw bytes.
void PrintTo(const Reply& r, std::ostream* os) {
    // The position of each name must equal the value of its ReplyKind.
    static constexpr const char* names[] = {"none", "send", "cancel", "ack"};
    *os << names[static_cast<int>(r.kind)];
    if (r.kind == ReplyKind::send)
        *os << " " << r.block;
}

namespace test {
// Declared in the namespace of ExchangeOutcome, where GoogleTest looks for it. Printing the list
// of replies uses the PrintTo above for each element.
void PrintTo(const ExchangeOutcome& o, std::ostream* os) {
    *os << ::testing::PrintToString(o.replies) << " then text " << ::testing::PrintToString(o.text);
}
} // namespace test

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

// Here each read stands alone, so its last line counts even without a line end. In "sendcan" the
// start decides: it is a send without a number, hence 0, and not a cancel. Digits end at the first
// other character, so "5x" gives 5, and leading zeros do not count towards the range.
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

TEST(TransferReplies, OneReadATable) {
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(parse_replies(c.bytes), c.replies);
        // The byte overload gets the size explicitly, so zero bytes inside the read reach the
        // parser.
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(parse_replies(std::span(p, c.bytes.size())), c.replies);
    }
}

TEST(TransferReplies, SingleLine) {
    EXPECT_EQ(parse_reply_line("send 12"), send(12));
    EXPECT_EQ(parse_reply_line("cancel"), cancel);
    EXPECT_EQ(parse_reply_line("ackack"), ack);
    EXPECT_EQ(parse_reply_line("hello"), Reply{});
}

// A read far beyond any line buffer: every request is seen, in order.
TEST(TransferReplies, LargeReadKeepsEveryLine) {
    std::string read;
    std::vector<Reply> expected;
    for (std::int32_t n = 0; n < 5000; ++n) {
        read += "send " + std::to_string(n) + (n % 2 ? "\r\n" : "\n");
        expected.push_back(send(n));
    }
    read += "ack";
    expected.push_back(ack);
    EXPECT_EQ(parse_replies(read), expected);
}

using Outcome = test::ExchangeOutcome;

// The cuts are offsets at which the bytes are split into reads; an empty list feeds them whole.
// The bytes are viewed, not copied, so they must live until the call returns.
Outcome run(std::string_view bytes, const std::vector<std::size_t>& cuts) {
    return test::feed_exchange({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                               cuts);
}

struct ExchangeCase {
    const char* name;
    std::string bytes; // everything the device writes
    // The replies in order, then the text that follows the end of the exchange.
    Outcome expected;
};

// "send" and 995 spaces make 999 characters, so a digit after them is the 1000th and still counts.
// One more space pushes it to 1001st, where it is lost and the number becomes 0. This must stay
// above the table, which uses it while globals are initialised in order.
const std::string long_spaces(995, ' ');

// An ack or a cancel ends the exchange, and what follows its line is text, even if it looks like a
// request. Just one line end goes with the reply, CR LF counting as one: "ack\r\r\n" leaves
// "\r\n". Before that point, lines that are no reply vanish, and a last line without a line end is
// still read.
const ExchangeCase exchange_cases[] = {
    {"requests then ack", "send 0\r\nsend 1\r\nack\r\n", {{send(0), send(1), ack}, ""}},
    {"many digits", "send 12345\r\n", {{send(12345)}, ""}},
    {"no line break at all", "send 7", {{send(7)}, ""}},
    {"number forms", "send7\nsend \t 1x\r\nsend\r\n", {{send(7), send(1), send(0)}, ""}},
    {"text after ack, CR LF", "send 0\r\nack\r\nhello\r\n", {{send(0), ack}, "hello\r\n"}},
    {"text after ack, LF", "send 0\nack\nhello", {{send(0), ack}, "hello"}},
    {"text after ack, CR", "ack\rhello", {{ack}, "hello"}},
    {"one line end only", "ack\r\r\n", {{ack}, "\r\n"}},
    {"empty line after ack", "acknowledged\n\nok", {{ack}, "\nok"}},
    {"requests after cancel are text", "cancelled by user\r\nsend 5\r\n", {{cancel}, "send 5\r\n"}},
    {"ack without a line break", "send 3\nack", {{send(3), ack}, ""}},
    {"not replies", "noise\r\nSend 1\r\n\r\nsend\r\n", {{send(0)}, ""}},
    {"negative and far", "send -1\r\nsend 70000\r\n", {{send(-1), send(70000)}, ""}},
    {"zero byte", std::string("send 1\0 2\r\nack\r\n", 15), {{send(1), ack}, ""}},
    {"digit inside the cut", "send" + long_spaces + "7\r\n", {{send(7)}, ""}},
    {"digit past the cut", "send" + long_spaces + " 7\r\nsend 2\n", {{send(0), send(2)}, ""}},
};

// The same exchange whole, one byte at a time, and cut once at every point: the same outcome.
TEST(ReplyAssembler, GivesTheSameRepliesHoweverTheBytesAreCut) {
    for (const ExchangeCase& c : exchange_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.bytes, {}), c.expected) << "whole";
        std::vector<std::size_t> every;
        // Starts at 1 because a cut at 0 would split nothing off. The cuts fall between CR and LF
        // too, where the LF arrives in a later read and must still belong to the same line end.
        for (std::size_t i = 1; i < c.bytes.size(); ++i) {
            every.push_back(i);
            EXPECT_EQ(run(c.bytes, {i}), c.expected) << "cut at " << i;
        }
        // All the offsets together give reads of one byte each.
        EXPECT_EQ(run(c.bytes, every), c.expected) << "byte by byte";
    }
}

TEST(ReplyAssembler, AnEndlessLineIsCutAndANewTransferStartsAfresh) {
    ReplyAssembler assembler;
    std::vector<Reply> replies;
    // 1 << 20 is a multiple of 4096, so the last read ends exactly at the end of the string.
    const std::string endless(1 << 20, 'x');
    const auto* p = reinterpret_cast<const std::uint8_t*>(endless.data());
    for (std::size_t at = 0; at < endless.size(); at += 4096)
        EXPECT_EQ(assembler.feed({p + at, 4096}, replies), 4096u);
    // Every read was taken in full although the line had long passed its limit: the surplus is
    // dropped, not handed back. What was kept stops at max_line, and without a line end no reply
    // comes of it.
    EXPECT_TRUE(assembler.has_rest());
    EXPECT_EQ(assembler.rest().size(), ReplyAssembler::max_line);
    EXPECT_TRUE(replies.empty());

    // Without the reset "send 4" would continue the line of x and never be seen as a request.
    assembler.reset();
    EXPECT_FALSE(assembler.has_rest());
    const std::string next = "send 4";
    assembler.feed({reinterpret_cast<const std::uint8_t*>(next.data()), next.size()}, replies);
    // The line has no end yet, so feed keeps it as the rest, and finish_rest reads it as if it
    // were complete. That also empties the rest, which is why a second call finds no reply.
    EXPECT_EQ(assembler.finish_rest(), send(4));
    EXPECT_FALSE(assembler.has_rest());
    EXPECT_EQ(assembler.finish_rest(), Reply{});
}

} // namespace
} // namespace vantle
