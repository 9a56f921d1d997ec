// SPDX-License-Identifier: GPL-3.0-or-later
// What the console sent, shown among the device's text: at every point of the device's bytes, in
// every way of showing, whatever the device's bytes were cut into around it; the device's text as
// the terminal reads it is the same as without it.
#include "support/line_collector.hpp"
#include "support/line_state.hpp"
#include "text/console_text.hpp"
#include "text/hex_dump.hpp"
#include "text/sent_text.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vantle {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

const std::string esc = "\x1b";

struct DeviceCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

const DeviceCase device_cases[] = {
    {"boot_prompt", "U-Boot 2024.01\r\n=> "},
    {"looks", esc + "[1;32mok" + esc + "[0m done\r\n" + esc + "[33mwarn\n"},
    {"sequence_across_line_ends", "a" + esc + "[1;3\r\n2mX\r\nb" + esc + "]0;t\nc\n"},
    {"string_across_a_quiet", "a" + esc + "]0;title\ab" + esc + "]8;;x" + esc + "\\c\n"},
    {"string_broken_off_by_a_line_break", "a" + esc + "]0;ti\r\nb" + esc + "P1\r\n"},
    {"string_and_a_character_unfinished", "a" + esc + "Xt\xd8" + std::string(1, '\0') + "b\n"},
    {"utf8_and_latin1", "caf\xc3\xa9 \xe6\x97\xa5\xe9\r\n"},
    {"character_in_a_sequence", "a" + esc + "[3\xc3\xa9m\n"},
    {"leads_that_lead_nowhere", "w\b\xff\xe5\xe5\xe6\x97x\n"},
    {"edits", ">>> prnt" + esc + "[2Dint" + esc + "[2D\b" + esc + "[K\r\n>>> "},
    {"progress", "10%\r20%\r100%\r\nnext\r"},
    {"join_through_a_sequence", "ab\r" + esc + "[0m\ncd\r\n"},
    {"crlf_and_empty_lines", "\r\n\n\r\r\n\n\rx"},
    {"zero_bytes", std::string("a\0b\0", 4) + "\n" + std::string("\0\0\n", 3)},
};

// What the console sends in each of its ways, each time it sends: a command line (its text and
// LF, the checksum aside), a text line with CR, keys (Ctrl+C, an arrow, a letter and Enter), and a
// paste as typed.
using Sends = std::vector<std::string>;
const Sends sent_cases[] = {{"help\n"},  {"boot\r"},   {"\x03"},    {esc + "[A"},
                            {"x", "\r"}, {"a\rb\r\n"}, {"\xc3\xa9"}};

constexpr ShowMode modes[] = {ShowMode::terminal, ShowMode::control_codes, ShowMode::hex};

// All a line is and keeps, the pieces sent among its bytes too.
struct State {
    test::LineState line;
    std::vector<std::string> sent; // "at/quiet_before:bytes"
    bool operator==(const State&) const = default;
};

void PrintTo(const State& s, std::ostream* os) {
    *os << ::testing::PrintToString(s.line.text) << ::testing::PrintToString(s.line.breaks)
        << " raw " << ::testing::PrintToString(s.line.raw) << " runs "
        << ::testing::PrintToString(s.line.runs) << " sent " << ::testing::PrintToString(s.sent);
}

std::vector<State> state_of(const ConsoleLines& lines) {
    std::vector<State> out;
    std::uint64_t n = lines.first_line();
    for (test::LineState& l : test::state_of(lines)) {
        State s{std::move(l), {}};
        for (const Arrivals::Sent& piece : lines.sent(n))
            s.sent.push_back(std::to_string(piece.at) + "/" + std::to_string(piece.quiet_before) +
                             ":" + piece.bytes);
        out.push_back(std::move(s));
        ++n;
    }
    return out;
}

struct Fed {
    std::vector<State> lines;
    std::string text_read;
};

// The device's bytes, with `sent` shown after the first `at` of them; each part fed whole, or a
// byte at a time.
Fed feed(ConsoleText& text, std::string_view device, std::size_t at, const Sends& sent,
         bool bytewise) {
    Fed fed;
    auto give = [&](std::string_view part) {
        const std::size_t step = bytewise ? 1 : std::max<std::size_t>(part.size(), 1);
        for (std::size_t i = 0; i < part.size(); i += step) {
            text.feed(bytes_of(part.substr(i, step)), 0);
            fed.text_read += text.text_read();
        }
    };
    give(device.substr(0, at));
    for (const std::string& bytes : sent) {
        text.show_sent(bytes_of(bytes), 0);
        fed.text_read += text.text_read();
    }
    give(device.substr(at));
    fed.lines = state_of(text.lines());
    return fed;
}

Fed feed(ShowMode mode, bool cr_moves, std::string_view device, std::size_t at, const Sends& sent,
         bool bytewise = false) {
    ConsoleText text;
    text.set_mode(mode);
    text.set_carriage_return_moves(cr_moves);
    return feed(text, device, at, sent, bytewise);
}

// What shows in the look of what was sent, in order.
std::string sent_look_text(const ConsoleLines& lines) {
    std::string out;
    for (std::uint64_t n = lines.first_line(); n <= lines.end().line; ++n)
        for (const AttrRun& run : lines.line_runs(n))
            if (run.attrs.has(Attributes::sent))
                out += lines.line_text(n).substr(run.start, run.length);
    return out;
}

class SentAmongTheDevicesBytes : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(SentAmongTheDevicesBytes, AtEveryPointInEveryWayOfShowing) {
    const std::string& device = GetParam().bytes;
    for (const Sends& sends : sent_cases) {
        // What the pieces show, and their line ends.
        std::string sent, shown, dumped;
        std::size_t line_ends = 0;
        for (const std::string& bytes : sends) {
            sent += bytes;
            for (std::string_view rest = bytes; !rest.empty();) {
                const std::string_view piece = sent_text::first_piece(rest);
                rest.remove_prefix(piece.size());
                std::string text;
                sent_text::shown(piece, text);
                shown += text;
                dumped += hex_dump::rows_of(piece);
                line_ends += sent_text::ends_line(piece) ? 1 : 0;
            }
        }
        for (const bool cr_moves : {false, true}) {
            for (const ShowMode mode : modes) {
                ConsoleText alone;
                alone.set_mode(mode);
                alone.set_carriage_return_moves(cr_moves);
                alone.feed(bytes_of(device), 0);
                const std::string text_read = alone.text_read();
                const std::size_t lines_alone = alone.lines().line_count();
                for (std::size_t at = 0; at <= device.size(); ++at) {
                    SCOPED_TRACE(::testing::PrintToString(sent) + " after byte " +
                                 std::to_string(at) + (cr_moves ? ", CR moves, " : ", ") +
                                 std::to_string(static_cast<int>(mode)));
                    ConsoleText text;
                    text.set_mode(mode);
                    text.set_carriage_return_moves(cr_moves);
                    const Fed whole = feed(text, device, at, sends, false);
                    // The device's text is read as if nothing had come between.
                    EXPECT_EQ(whole.text_read, text_read);
                    std::string raw, pieces;
                    for (const State& l : whole.lines) {
                        EXPECT_TRUE(l.line.runs.empty() ||
                                    test::runs_cover(l.line.runs, l.line.text.size()))
                            << "each line's looks cover its text";
                        raw += l.line.raw;
                        for (const std::string& s : l.sent)
                            pieces += s.substr(s.find(':') + 1);
                    }
                    EXPECT_EQ(raw, device) << "every byte of the device's kept as it came";
                    EXPECT_EQ(pieces, sent);
                    // What was sent shows whole, in its own look; each line end it holds begins a
                    // line, and one more may come of an LF that it kept from joining a CR.
                    EXPECT_EQ(sent_look_text(text.lines()), mode == ShowMode::hex ? dumped : shown);
                    const std::size_t more = text.lines().line_count() - lines_alone;
                    EXPECT_TRUE(more == line_ends || more == line_ends + 1) << more;
                    ASSERT_EQ(feed(mode, cr_moves, device, at, sends, true).lines, whole.lines)
                        << "the device's bytes one at a time";
                    // Shown another way, the lines are those that way shows as they come; and
                    // back again, those they were.
                    for (const ShowMode other : modes) {
                        if (other == mode)
                            continue;
                        text.set_mode(other);
                        ASSERT_EQ(state_of(text.lines()),
                                  feed(other, cr_moves, device, at, sends).lines)
                            << "shown as " << static_cast<int>(other);
                        text.set_mode(mode);
                        ASSERT_EQ(state_of(text.lines()), whole.lines) << "and back";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Device, SentAmongTheDevicesBytes, ::testing::ValuesIn(device_cases),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) {
                             return std::string(info.param.name);
                         });

Attributes sent_look() {
    return sent_text::look();
}

Attributes red() {
    Attributes attrs;
    attrs.fg = Color::palette(1);
    return attrs;
}

std::vector<AttrRun> runs_of(const ConsoleLines& lines, std::uint64_t n) {
    return {lines.line_runs(n).begin(), lines.line_runs(n).end()};
}

// A character the device had begun, and a sequence, go on after what was sent as if it had not
// come; what was sent starts none of its own, and sets no mode of the device's.
TEST(SentText, TheDevicesCharacterAndSequenceGoOnIntact) {
    ConsoleText text;
    text.feed(bytes_of("caf\xc3"), 0);
    text.show_sent(bytes_of("x"), 0);
    text.feed(bytes_of("\xa9 " + esc + "[3"), 0);
    text.show_sent(bytes_of(esc + "[?1h" + esc + "[32m"), 0);
    text.feed(bytes_of("1mX"), 0);
    text.show_sent(bytes_of("\x03"), 0);
    text.feed(bytes_of("Y"), 0);
    const ConsoleLines& lines = text.lines();
    EXPECT_EQ(lines.line_text(0), "cafx\xc3\xa9 " + esc + "[?1h" + esc + "[32mX\x03Y");
    EXPECT_EQ(runs_of(lines, 0), (std::vector<AttrRun>{{0, 3, {}},
                                                       {3, 1, sent_look()},
                                                       {4, 3, {}},
                                                       {7, 10, sent_look()},
                                                       {17, 1, red()},
                                                       {18, 1, sent_look()},
                                                       {19, 1, red()}}));
    EXPECT_FALSE(text.device_modes().application_cursor_keys);
}

// A line sent after the device's prompt: on the prompt's line, its line end the line's end; the
// device's echo and answer on the lines after it. The device's edits reach no further back than
// what was sent, and what it prints next on a line goes after it.
TEST(SentText, ALineSentFollowsThePrompt) {
    ConsoleText text;
    text.feed(bytes_of("=> "), 1000);
    text.show_sent(bytes_of("help\r"), 2000);
    text.feed(bytes_of("help\r\nUsage\r\n=> "), 3000);
    text.show_sent(bytes_of("x"), 4000);
    text.feed(bytes_of("\b\b\b\b\b" + esc + "[Kx"), 5000);
    const ConsoleLines& lines = text.lines();
    ASSERT_EQ(lines.line_count(), 4u);
    EXPECT_EQ(lines.line_text(0), "=> help");
    EXPECT_EQ(lines.line_breaks(0), "\n");
    EXPECT_EQ(runs_of(lines, 0), (std::vector<AttrRun>{{0, 3, {}}, {3, 4, sent_look()}}));
    EXPECT_EQ(lines.line_text(1), "help");
    EXPECT_EQ(lines.line_breaks(1), "\r\n");
    EXPECT_EQ(lines.line_text(3), "=> xx");
    EXPECT_EQ(lines.arrival_time(0), 1000);
    EXPECT_EQ(lines.arrival_time(1), 3000) << "the echo's line has the time of the echo";
    EXPECT_EQ(text.lines().text(), "=> help\nhelp\r\nUsage\r\n=> xx")
        << "the text as it shows, for copying and saving";
}

// In the hex dump, each piece sent has rows of its own, in its look, between those of the
// device's bytes before and after it.
TEST(SentText, InTheHexDumpEachPieceHasRowsOfItsOwn) {
    auto row = [](std::string_view hex, std::string_view chars) {
        std::string out(hex);
        out.resize(48, ' ');
        return out + "  " + std::string(chars);
    };
    ConsoleText text;
    text.set_mode(ShowMode::hex);
    text.feed(bytes_of("=> "), 0);
    text.show_sent(bytes_of("ls -l\r"), 0);
    text.feed(bytes_of("ls"), 0);
    text.show_sent(bytes_of("\x03"), 0);
    text.feed(bytes_of(" ^C\r\n"), 0);
    const ConsoleLines& lines = text.lines();
    ASSERT_EQ(lines.line_count(), 3u);
    const std::string first = row("3d 3e 20", "=> ") + "\n" + row("6c 73 20 2d 6c 0d", "ls -l.");
    EXPECT_EQ(lines.line_text(0), first);
    EXPECT_EQ(runs_of(lines, 0), (std::vector<AttrRun>{{0, 54, {}}, {54, 56, sent_look()}}));
    const std::string second =
        row("6c 73", "ls") + "\n" + row("03", ".") + "\n" + row("20 5e 43 0d 0a", " ^C..");
    EXPECT_EQ(lines.line_text(1), second);
    EXPECT_EQ(runs_of(lines, 1),
              (std::vector<AttrRun>{{0, 53, {}}, {53, 51, sent_look()}, {104, 56, {}}}));
    // Each row of the window is a row of the dump, short ones too, however wide the window.
    for (const int columns : {66, 80, 200}) {
        text.set_columns(columns);
        std::vector<std::string> rows;
        for (const ConsoleLines::Row& r : lines.rows(0, lines.row_count()))
            rows.emplace_back(lines.line_text(r.line).substr(r.begin, r.end - r.begin));
        EXPECT_EQ(rows,
                  (std::vector<std::string>{row("3d 3e 20", "=> "),
                                            row("6c 73 20 2d 6c 0d", "ls -l."), row("6c 73", "ls"),
                                            row("03", "."), row("20 5e 43 0d 0a", " ^C.."), ""}))
            << columns << " columns";
    }
    // Shown as text and as a dump again, the same.
    text.set_mode(ShowMode::terminal);
    EXPECT_EQ(lines.line_text(0), "=> ls -l");
    EXPECT_EQ(lines.line_text(1), "ls\x03 ^C");
    text.set_mode(ShowMode::hex);
    EXPECT_EQ(lines.line_text(0), first);
    EXPECT_EQ(lines.line_text(1), second);
}

// A port opened starts the device's text on a line of its own, after what was sent too; but a
// line end that was sent ended the line already.
TEST(SentText, ANewStreamStartsALineOfItsOwn) {
    ConsoleText text;
    text.feed(bytes_of("=> "), 0);
    text.show_sent(bytes_of("reset\r"), 0);
    text.restart();
    EXPECT_EQ(text.text_read(), "\n") << "the record's line ends where the device's stream did";
    text.feed(bytes_of("U-Boot\r\n"), 0);
    text.show_sent(bytes_of("x"), 0);
    text.restart();
    EXPECT_EQ(text.text_read(), "");
    text.feed(bytes_of("y"), 0);
    EXPECT_EQ(text.lines().text(), "=> reset\nU-Boot\r\nx\ny");
}

} // namespace
} // namespace vantle
