// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/send_as.hpp"
#include "protocol/text_escapes.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets an expected line be written as a literal and compared with the byte vector that text_line
// returns.
Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(SendAs, EachModeByItsNameAndItsEnding) {
    struct Case {
        const char* name;
        SendAs mode;
        const char* status;
        const char* line; // "ls" as the mode sends it
    };
    // The command mode is left out and checked below, because its status is empty.
    const Case cases[] = {
        {"lf", SendAs::lf, "text + LF", "ls\n"},
        {"cr", SendAs::cr, "text + CR", "ls\r"},
        {"crlf", SendAs::crlf, "text + CR LF", "ls\r\n"},
        {"none", SendAs::none, "text only", "ls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name must lead to the mode and the mode back to the same name, so the two lookups
        // cannot drift apart.
        EXPECT_EQ(send_as_named(c.name), c.mode);
        EXPECT_EQ(send_as_choice(c.mode).name, c.name);
        EXPECT_EQ(send_as_choice(c.mode).status, c.status);
        EXPECT_EQ(text_line("ls", c.mode), bytes_of(c.line));
    }
    // The default says nothing in the status line; other names are no mode.
    EXPECT_EQ(send_as_choices().front().mode, SendAs::command);
    EXPECT_EQ(send_as_named("command"), SendAs::command);
    EXPECT_EQ(send_as_choice(SendAs::command).status, "");
    // Names match exactly: neither another case, a space inside nor a longer word is accepted.
    for (const char* other : {"", "LF", "cr lf", "text", "commands"})
        EXPECT_EQ(send_as_named(other), std::nullopt) << other;
    // An empty line is the ending alone.
    EXPECT_EQ(text_line("", SendAs::crlf), bytes_of("\r\n"));
    EXPECT_TRUE(text_line("", SendAs::none).empty());
}

TEST(TextEscapes, EachStandsForItsByteAndAnyOtherIsAFault) {
    struct Case {
        std::string typed;
        std::string bytes; // when it stands for them
        std::size_t at = 0;
        const char* which = nullptr; // when it is a fault
    };
    using namespace std::string_literals;
    // The reported escape stops at the first character that breaks it, as in \xg for \xg0. When
    // that character is not ASCII it is taken whole, so the message never holds half of it. The
    // row with \x00 needs the s suffix, or its expected text would end at the zero.
    const Case cases[] = {
        {"plain text", "plain text"},
        {R"(a\r\nb)", "a\r\nb"},
        {R"(\t\\)", "\t\\"},
        {R"(\x00\x1b[0m\xFF\xfe)", "\0\x1b[0m\xff\xfe"s},
        {R"(C:\\dir)", R"(C:\dir)"},
        {R"(no \q here)", "", 3, R"(\q)"},
        {R"(end\)", "", 3, R"(\)"},
        {R"(\x)", "", 0, R"(\x)"},
        {R"(\xg0)", "", 0, R"(\xg)"},
        {R"(ab\x4)", "", 2, R"(\x4)"},
        {R"(\x4z)", "", 0, R"(\x4z)"},
        {"\\\u00e9t\u00e9", "", 0, "\\\u00e9"},
        {"\\x4\u00e9", "", 0, "\\x4\u00e9"},
        {R"(ok\n then \u)", "", 10, R"(\u)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // This marker shows two things: success replaces the old content rather than adding to it,
        // and a fault leaves it alone.
        std::string bytes = "left as it was";
        EscapeFault fault;
        const bool ok = unescape_text(c.typed, bytes, fault);
        // A null `which` marks a row that must succeed; its `at` is not looked at.
        if (c.which == nullptr) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(bytes, c.bytes);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(bytes, "left as it was");
        EXPECT_EQ(fault.at, c.at);
        EXPECT_EQ(fault.which, c.which);
    }
}

} // namespace
} // namespace vantle
