// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/line_collector.hpp"
#include "support/line_state.hpp"
#include "text/console_text.hpp"
#include "text/hex_dump.hpp"

#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <vector>

namespace vantle {
namespace test {

void PrintTo(const LineState& l, std::ostream* os) {
    *os << ::testing::PrintToString(l.text) << ::testing::PrintToString(l.breaks) << " raw "
        << ::testing::PrintToString(l.raw) << " body " << l.body_end << " device "
        << ::testing::PrintToString(l.device_breaks) << " runs " << ::testing::PrintToString(l.runs)
        << " start " << ::testing::PrintToString(AttrRun{0, 0, l.start}) << " column "
        << l.start_column << " quiet at";
    for (const Arrivals::Quiet q : l.quiet)
        *os << " " << q;
    if (!l.carried.empty())
        *os << " carried " << ::testing::PrintToString(l.carried);
}

} // namespace test

namespace {

using Bytes = std::vector<std::uint8_t>;
using test::LineState;
using test::state_of;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// What the device sent: pieces, between which the line went quiet (what waited showed) or a port
// was opened.
struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool restart_between = false; // a port opened between the pieces, rather than a quiet while
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string esc = "\x1b";

const Case cases[] = {
    {"zephyr_log",
     {esc + "[1;32m[00:00:01.234,567] <inf> main: sensor ready" + esc + "[0m\r\n" + esc +
      "[1;31m[00:00:01.300,000] <err> bt: fail" + esc + "[0m\r\n"}},
    {"esp_idf_and_looks_across_lines",
     {esc + "[0;33mW (312) wifi: slow\n" + "still yellow" + esc + "[0m\nplain\n"}},
    {"systemd_status", {"[ ***  ] wait\r" + esc + "[K[  OK  ] Done\r\n" + esc + "]0;t\a.\n"}},
    {"uboot_countdown", {"Hit any key:  3 \b\b\b 2 \b\b\b 1 \b\b\b 0 \n=> "}},
    {"micropython_edits", {">>> prnt" + esc + "[2Dint" + esc + "[2D\b" + esc + "[K\r\n>>> "}},
    {"progress", {"10%\r20%\r100%\r\nnext\r"}},
    {"latin1_and_utf8", {"caf\xe9 caf\xc3\xa9 \xe6\x97\xa5\r\n\xff\xfe\n"}},
    {"zero_bytes", {std::string("a\0b\0", 4) + "\n" + std::string("\0\0\n", 3)}},
    {"join_through_a_sequence", {"ab\r" + esc + "[0m\ncd\r\b\nef\r" + esc + "[31m\r\n"}},
    {"crlf_and_empty_lines", {"\r\n\n\r\r\n\n\rx"}},
    {"broken_and_overlong",
     {esc + "[1;3\nx" + esc + "\x01" + esc + "[" + std::string(70, '1') + "m\n"}},
    {"quiet_breaks_a_sequence", {"ab" + esc, "[31mX\n"}},
    {"sequence_across_line_ends", {"a" + esc + "[1;3\r\n2mX\r\nb" + esc + "]0;t\nc\n"}},
    {"quiet_in_a_sequence_across_a_line_end", {"a" + esc + "[3\n", "1mX\n"}},
    {"quiet_at_a_line_start_in_looks", {"a" + esc + "[31m" + esc + "%\r", "b\n"}},
    {"string_ended_by_esc_at_a_line_end", {"a" + esc + "]8;;x" + esc + "\nb" + esc + "]0;t\nc\n"}},
    {"restart_in_a_sequence_across_a_line_end", {"a" + esc + "[3\n", "1mX\n"}, true},
    {"move_between_the_cr_and_lf_of_a_line_end",
     {"ab\r" + esc + "[5Cxy\r" + esc + "[41m" + esc + "[3C\ncd\r" + esc + "[\r2C\nef\n"}},
    {"quiet_in_a_sequence_after_a_move_between_cr_and_lf",
     {"ab\r" + esc + "[C" + esc + "[31m" + esc + "\n", "x\n"}},
    {"restart_after_looks_and_a_move_between_cr_and_lf",
     {"ab" + esc + "[\r31m" + esc + "[\r2C\n", "x\n"},
     true},
    {"restart_after_a_sequence_ended_across_a_line_end", {"a" + esc + "[1;3\n1m", "X\n"}, true},
    {"quiet_inside_a_character", {"caf\xc3", "\xa9\n"}},
    {"quiet_inside_a_string", {"a" + esc + "]0;tit", "le\ab\n"}},
    {"quiet_with_nothing_waiting", {"abc", "def\n"}},
    {"restart_mid_line", {"abc" + esc + "[31mred", "de" + esc + "[2Kx\n"}, true},
    {"restart_mid_sequence", {"ab" + esc + "[3", "1mX\n"}, true},
    {"restart_after_cr", {"ab\r", "\ncd\n"}, true},
    {"restart_after_zero_bytes", {esc + "[41mred\r\n" + std::string(2, '\0'), "plain\n"}, true},
    // Line ends and every kind of byte that matters on the way in (zero, BS, ESC, above 0x7F),
    // each at every place in a block of sixteen bytes and a line end in the same block.
    {"every_kind_at_every_place", {[] {
         std::string s;
         for (int n = 0; n < 17; ++n)
             s += std::string(n, 'a') + (n % 2 ? "\r\n" : "\n") + std::string(n % 5, 'b') + "\b" +
                  esc + "[3" + std::to_string(n % 8) + "m\xc3\xa9" + std::string(1, '\0') + "c\r";
         return s;
     }()}},
};

struct Fed {
    std::vector<LineState> lines;
    std::string text_read;
    bool operator==(const Fed&) const = default;
};

// Feeds the case's pieces, each cut where `cut` says (after the byte of that offset in the
// whole input), with a quiet or a restart between them.
void PrintTo(const Fed& f, std::ostream* os) {
    *os << ::testing::PrintToString(f.lines) << " read " << ::testing::PrintToString(f.text_read);
}

Fed feed(const Case& c, ShowMode mode, bool cr_moves, const std::vector<std::size_t>& cuts,
         ConsoleText& text) {
    text.set_mode(mode);
    text.set_carriage_return_moves(cr_moves);
    Fed fed;
    std::size_t offset = 0;
    auto cut_at = cuts.begin();
    for (std::size_t p = 0; p < c.pieces.size(); ++p) {
        if (p > 0) {
            if (c.restart_between)
                text.restart();
            else
                text.flush();
            fed.text_read += text.text_read();
        }
        const Bytes piece = bytes_of(c.pieces[p]);
        std::size_t from = 0;
        while (cut_at != cuts.end() && *cut_at < offset + piece.size()) {
            if (*cut_at >= offset + from) {
                const std::size_t to = *cut_at - offset;
                text.feed(std::span(piece).subspan(from, to - from), 0);
                fed.text_read += text.text_read();
                from = to;
            }
            ++cut_at;
        }
        text.feed(std::span(piece).subspan(from), 0);
        fed.text_read += text.text_read();
        offset += piece.size();
    }
    fed.lines = state_of(text.lines());
    return fed;
}

Fed feed(const Case& c, ShowMode mode, bool cr_moves, const std::vector<std::size_t>& cuts = {}) {
    ConsoleText text;
    return feed(c, mode, cr_moves, cuts, text);
}

// The terminal and the decoder on their own: the lines a terminal makes of the decoded text, and
// the text it reads but for its sequences.
struct Reference {
    std::vector<test::Line> lines;   // the last is the line being written
    std::vector<std::size_t> afresh; // the lines that a new stream ended, shown with an LF
    std::string decoded;             // and what every character shows, as it came
    std::string text_read;
};

Reference reference(const Case& c, bool cr_moves) {
    Reference ref;
    TextDecoder decoder;
    Terminal terminal;
    terminal.set_carriage_return_moves(cr_moves);
    terminal.set_text_out(&ref.text_read);
    test::LineCollector sink;
    for (std::size_t p = 0; p < c.pieces.size(); ++p) {
        if (p > 0) {
            const std::string held = decoder.flush();
            ref.decoded += held;
            terminal.feed(held, sink);
            terminal.flush(sink);
            if (c.restart_between) {
                // A new stream starts a line of its own; nothing of the device's ended the old.
                if (terminal.line_started()) {
                    sink.end_line("\n");
                    ref.afresh.push_back(sink.lines.size() - 1);
                    ref.decoded += '\n';
                    ref.text_read += '\n';
                }
                terminal.reset();
            }
        }
        const std::string decoded = decoder.decode(bytes_of(c.pieces[p]));
        ref.decoded += decoded;
        terminal.feed(decoded, sink);
    }
    EXPECT_EQ(sink.broken_rules, std::vector<std::string>{});
    ref.lines = sink.lines;
    ref.lines.push_back(sink.current);
    return ref;
}

constexpr ShowMode modes[] = {ShowMode::terminal, ShowMode::control_codes, ShowMode::hex};

const char* mode_name(ShowMode mode) {
    return mode == ShowMode::terminal        ? "terminal"
           : mode == ShowMode::control_codes ? "control codes"
                                             : "hex";
}

class ConsoleTextCase : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleTextCase, WholeByteByByteAndCutEverywhere) {
    const Case& c = GetParam();
    std::string input;
    for (const std::string& piece : c.pieces)
        input += piece;
    for (const bool cr_moves : {false, true}) {
        const Reference ref = reference(c, cr_moves);
        for (const ShowMode mode : modes) {
            const bool terminal = mode == ShowMode::terminal;
            SCOPED_TRACE(std::string(mode_name(mode)) + (cr_moves ? ", CR moves" : ""));
            const Fed whole = feed(c, mode, cr_moves);

            // The lines the terminal makes, every byte in one of them as it came.
            ASSERT_EQ(whole.lines.size(), ref.lines.size());
            std::string raw, shown;
            for (std::size_t i = 0; i < whole.lines.size(); ++i) {
                const LineState& l = whole.lines[i];
                raw += l.raw;
                shown += l.text + l.breaks;
                const bool afresh = std::count(ref.afresh.begin(), ref.afresh.end(), i) > 0;
                EXPECT_EQ(l.device_breaks, afresh ? "" : ref.lines[i].breaks) << "line " << i;
                if (!terminal)
                    continue;
                EXPECT_EQ(l.text, ref.lines[i].text) << "line " << i;
                EXPECT_EQ(l.breaks, ref.lines[i].breaks) << "line " << i;
                std::vector<AttrRun> runs = l.runs;
                if (runs.empty() && !l.text.empty())
                    runs.push_back({0, static_cast<std::uint32_t>(l.text.size()), {}});
                EXPECT_EQ(runs, ref.lines[i].runs) << "line " << i;
            }
            EXPECT_EQ(raw, input);
            if (mode == ShowMode::hex) {
                for (std::size_t i = 0; i < whole.lines.size(); ++i) {
                    const LineState& l = whole.lines[i];
                    EXPECT_EQ(l.text, hex_dump::rows_of(l.raw)) << "line " << i;
                    EXPECT_EQ(l.breaks, i + 1 < whole.lines.size() ? "\n" : "") << "line " << i;
                    EXPECT_TRUE(l.runs.empty());
                }
            } else if (!terminal) {
                EXPECT_EQ(shown, ref.decoded) << "every character, as it came";
                for (const LineState& l : whole.lines)
                    EXPECT_TRUE(l.runs.empty());
            }
            EXPECT_EQ(whole.text_read, ref.text_read);

            std::vector<std::size_t> every_byte;
            for (std::size_t i = 1; i < input.size(); ++i)
                every_byte.push_back(i);
            EXPECT_EQ(feed(c, mode, cr_moves, every_byte), whole) << "byte by byte";
            for (std::size_t cut = 1; cut < input.size(); ++cut)
                ASSERT_EQ(feed(c, mode, cr_moves, {cut}), whole) << "cut after byte " << cut;

            // Shown another way, the lines are those that way shows as the bytes come; and
            // back again, those it had.
            for (const ShowMode other : modes) {
                if (other == mode)
                    continue;
                SCOPED_TRACE(std::string("and ") + mode_name(other));
                ConsoleText text;
                feed(c, mode, cr_moves, {}, text);
                text.set_mode(other);
                EXPECT_EQ(state_of(text.lines()), feed(c, other, cr_moves).lines)
                    << "shown the other way";
                text.set_mode(mode);
                EXPECT_EQ(state_of(text.lines()), whole.lines) << "and back";
                // What comes next goes on from there.
                text.set_mode(other);
                const Bytes more = bytes_of("\b" + esc + "[32mz\r\n");
                text.feed(more, 0);
                ConsoleText live;
                feed(c, other, cr_moves, {}, live);
                live.feed(more, 0);
                EXPECT_EQ(state_of(text.lines()), state_of(live.lines())) << "fed on";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Device, ConsoleTextCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A lone 0xE9 and a UTF-8 "é" show alike; what arrived tells them apart.
TEST(ConsoleText, KeepsTheBytesThatShowAlike) {
    ConsoleText text;
    text.feed(bytes_of("caf\xe9\ncaf\xc3\xa9\n"), 0);
    EXPECT_EQ(text.lines().line_text(0), text.lines().line_text(1));
    EXPECT_EQ(text.lines().raw(0), "caf\xe9\n");
    EXPECT_EQ(text.lines().raw(1), "caf\xc3\xa9\n");
}

// Each line has the time of its first byte; a LF that completes a CR LF does not start one.
TEST(ConsoleText, EachLineHasTheTimeOfItsFirstByte) {
    ConsoleText text;
    text.feed(bytes_of("one\r"), 1000);
    text.feed(bytes_of("\ntw"), 2000);
    text.feed(bytes_of("o\n" + esc + "[31m"), 3000);
    text.feed(bytes_of("three\nfour\n"), 4000);
    const ConsoleLines& lines = text.lines();
    ASSERT_EQ(lines.line_count(), 5u);
    EXPECT_EQ(lines.arrival_time(0), 1000);
    EXPECT_EQ(lines.arrival_time(1), 2000);
    EXPECT_EQ(lines.arrival_time(2), 3000) << "a sequence is the line's first byte too";
    EXPECT_EQ(lines.arrival_time(3), 4000);
}

// The looks last across lines until a reset; a port opened starts them afresh, and so does
// clearing.
TEST(ConsoleText, LooksLastUntilTheTerminalStartsAfresh) {
    Attributes red;
    red.fg = Color::palette(1);
    ConsoleText text;
    text.feed(bytes_of(esc + "[31mone\ntwo\n"), 0);
    EXPECT_EQ(text.lines().start_attrs(1), red);
    text.restart();
    text.feed(bytes_of("three\n"), 0);
    EXPECT_EQ(text.lines().start_attrs(2), Attributes{});
    EXPECT_TRUE(text.lines().line_runs(2).empty());
    text.feed(bytes_of(esc + "[31m"), 0);
    text.clear();
    text.feed(bytes_of("four"), 0);
    EXPECT_TRUE(text.lines().line_runs(text.lines().first_line()).empty());
}

// So do the modes the device sets for what it is sent, which no way of showing changes.
TEST(ConsoleText, DeviceModesLastUntilTheTerminalStartsAfresh) {
    for (const ShowMode mode : modes) {
        ConsoleText text;
        text.set_mode(mode);
        text.feed(bytes_of(esc + "[?1;2004hok\n" + esc + "[?"), 0);
        text.feed(bytes_of("2004l"), 0);
        EXPECT_TRUE(text.device_modes().application_cursor_keys) << mode_name(mode);
        EXPECT_FALSE(text.device_modes().bracketed_paste) << mode_name(mode);
        text.restart();
        EXPECT_EQ(text.device_modes(), DeviceModes{}) << mode_name(mode);
        text.feed(bytes_of(esc + "[?2004h"), 0);
        text.clear();
        EXPECT_EQ(text.device_modes(), DeviceModes{}) << mode_name(mode);
    }
}

// What a line alone over the limit took, megabytes, is given back when the console is cleared
// and when the line shows another way: it is not kept as room for what may never come again.
TEST(ConsoleText, ALongLinesRoomIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no count of what is in use";
#endif
    const auto in_use = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t at_start = in_use();
    ConsoleText text;
    const Bytes piece = bytes_of(std::string(4096, 'x'));
    for (int i = 0; i < 1024; ++i) // 4 MiB, twice the character limit
        text.feed(piece, 0);
    const std::size_t full = in_use() - at_start;
    text.set_mode(ShowMode::hex);
    text.set_mode(ShowMode::terminal);
    EXPECT_LT(in_use() - at_start, full + full / 4) << "shown as a dump and back";
    text.clear();
    EXPECT_LT(in_use() - at_start, 1024u * 1024) << "cleared";
}

// The hex dump: what a device's bytes give, row by row, fed whole, byte by byte and cut at every
// point. Each line's rows are joined by LFs, its break is an LF; the line being written has none.
struct DumpCase {
    const char* name;
    std::string bytes;
    std::vector<std::vector<std::string>> rows; // each line's
    bool cr_moves = false;
};

void PrintTo(const DumpCase& c, std::ostream* os) {
    *os << c.name;
}

// A row of so many bytes in hex, as `hex` writes them, then as characters.
std::string row(std::string_view hex, std::string_view chars) {
    std::string out(hex);
    out.resize(48, ' ');
    return out + "  " + std::string(chars);
}

const DumpCase dump_cases[] = {
    {"crlf", "hello\r\n", {{"68 65 6c 6c 6f 0d 0a                              hello.."}, {}}},
    {"lf_alone", "ab\n", {{row("61 62 0a", "ab.")}, {}}},
    {"lone_cr", "ab\rcd", {{row("61 62 0d", "ab.")}, {row("63 64", "cd")}}},
    {"lone_cr_that_moves", "ab\rcd", {{row("61 62 0d 63 64", "ab.cd")}}, true},
    {"crlf_when_cr_moves", "ab\r\n", {{row("61 62 0d 0a", "ab..")}, {}}, true},
    {"nul", std::string("a\0b\n", 4), {{row("61 00 62 0a", "a.b.")}, {}}},
    {"lone_e9_and_utf8_e_acute",
     "caf\xe9\ncaf\xc3\xa9\n",
     {{row("63 61 66 e9 0a", "caf..")}, {row("63 61 66 c3 a9 0a", "caf...")}, {}}},
    {"escape_sequence",
     esc + "[31mred" + esc + "[0m\n",
     {{"1b 5b 33 31 6d 72 65 64  1b 5b 30 6d 0a           .[31mred.[0m."}, {}}},
    {"forty_bytes",
     std::string("0123456789abcdefghijklmnopqrstuvwxyzABC\n"),
     {{"30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  0123456789abcdef",
       "67 68 69 6a 6b 6c 6d 6e  6f 70 71 72 73 74 75 76  ghijklmnopqrstuv",
       row("77 78 79 7a 41 42 43 0a", "wxyzABC.")},
      {}}},
    {"sixteen_bytes",
     "abcdefghijklmno\n",
     {{"61 62 63 64 65 66 67 68  69 6a 6b 6c 6d 6e 6f 0a  abcdefghijklmno."}, {}}},
    {"seventeen_bytes",
     "abcdefghijklmnop\n",
     {{"61 62 63 64 65 66 67 68  69 6a 6b 6c 6d 6e 6f 70  abcdefghijklmnop", row("0a", ".")}, {}}},
    {"del_and_high_bytes", "~\x7f\x80\xff\n", {{row("7e 7f 80 ff 0a", "~....")}, {}}},
    {"unfinished_last_line", "one\ntw", {{row("6f 6e 65 0a", "one.")}, {row("74 77", "tw")}}},
    {"empty_lines", "\n\r\n", {{row("0a", ".")}, {row("0d 0a", "..")}, {}}},
};

class HexDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(HexDump, RowsOfTheBytesFedWholeByteByByteAndCutEverywhere) {
    const DumpCase& c = GetParam();
    std::vector<std::string> want;
    for (const auto& rows : c.rows) {
        std::string text;
        for (const std::string& r : rows)
            text += (text.empty() ? "" : "\n") + r;
        want.push_back(text);
    }
    const Case whole{c.name, {c.bytes}};
    auto texts = [&](const std::vector<std::size_t>& cuts) {
        std::vector<std::string> out;
        for (const LineState& l : feed(whole, ShowMode::hex, c.cr_moves, cuts).lines)
            out.push_back(l.text);
        return out;
    };
    EXPECT_EQ(texts({}), want);
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < c.bytes.size(); ++i)
        every_byte.push_back(i);
    EXPECT_EQ(texts(every_byte), want) << "byte by byte";
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
        EXPECT_EQ(texts({cut}), want) << "cut after byte " << cut;
}

INSTANTIATE_TEST_SUITE_P(Bytes, HexDump, ::testing::ValuesIn(dump_cases),
                         [](const ::testing::TestParamInfo<DumpCase>& info) {
                             return std::string(info.param.name);
                         });

// Each row of a dump is a row of the view, wrapped within itself only when the view is narrower
// than a row, and each starts a head that carries the line's time; copying gives an LF between
// rows.
TEST(HexDump, RowsAreRowsOfTheViewAtEveryWidth) {
    ConsoleText text;
    text.set_mode(ShowMode::hex);
    text.feed(bytes_of(std::string(39, 'x') + "\nab"), 0);
    for (const int columns : {200, 66, 65, 20, 1}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        text.set_columns(columns);
        const ConsoleLines& lines = text.lines();
        const auto rows = lines.rows(0, 1000);
        ASSERT_EQ(rows.size(), lines.row_count());
        std::string heads;
        std::string shown;
        for (const ConsoleLines::Row& r : rows) {
            const std::string_view row_text =
                lines.line_text(r.line).substr(r.begin, r.end - r.begin);
            EXPECT_LE(row_text.size(), static_cast<std::size_t>(columns));
            EXPECT_EQ(row_text.find('\n'), std::string_view::npos);
            if (r.head)
                heads += row_text.front();
            shown += row_text;
        }
        EXPECT_EQ(heads, "7776") << "a head for every row of the dump";
        // Rows of 66, 66 and 58 characters, and one of 52.
        const auto w = static_cast<std::size_t>(columns);
        auto rows_for = [&](std::size_t chars) { return (chars + w - 1) / w; };
        EXPECT_EQ(rows.size(), 2 * rows_for(66) + rows_for(58) + rows_for(52));
    }
    EXPECT_EQ(text.lines().text(),
              "78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  xxxxxxxxxxxxxxxx\n"
              "78 78 78 78 78 78 78 78  78 78 78 78 78 78 78 78  xxxxxxxxxxxxxxxx\n" +
                  row("78 78 78 78 78 78 78 0a", "xxxxxxx.") + "\n" + row("61 62", "ab"));
}

// A full scrollback shown as a dump and back loses no line, though the dump has some four times
// as many characters; the dump of lines that arrive counts as their bytes, so the scrollback
// holds as many bytes as it does text.
TEST(HexDump, AFullScrollbackShownAsADumpAndBackKeepsEveryLine) {
    ConsoleText text;
    text.set_limits({.max_lines = 10000, .max_chars = 64 * 1024});
    const std::string line = esc + "[32m" + std::string(60, 'a') + esc + "[0m\r\n";
    for (int i = 0; i < 2000; ++i)
        text.feed(bytes_of(line), 0);
    const std::string before = text.lines().text();
    const std::size_t count = text.lines().line_count();
    const std::uint64_t first = text.lines().first_line();
    ASSERT_GT(first, 0u) << "the scrollback is full";
    for (int again = 0; again < 2; ++again) {
        text.set_mode(ShowMode::hex);
        EXPECT_EQ(text.lines().first_line(), first);
        EXPECT_EQ(text.lines().line_count(), count);
        EXPECT_GT(text.lines().char_count(), 4 * before.size());
        text.set_mode(ShowMode::terminal);
        EXPECT_TRUE(text.lines().text() == before) << "back from the dump";
    }

    // What arrives as a dump counts as its bytes.
    text.set_mode(ShowMode::hex);
    for (int i = 0; i < 2000; ++i)
        text.feed(bytes_of(std::string(63, 'b') + "\n"), 0);
    EXPECT_LE(text.lines().counted_chars(), 64u * 1024);
    EXPECT_GE(text.lines().counted_chars(), 63u * 1024);
    EXPECT_GT(text.lines().char_count(), 4u * 63 * 1024);
    std::size_t raw = 0;
    for (std::uint64_t n = text.lines().first_line(); n <= text.lines().end().line; ++n)
        raw += text.lines().raw(n).size();
    EXPECT_EQ(raw, text.lines().counted_chars());
}

// An ended line keeps only its bytes, and its dump is made from them when asked for. Lines of one
// length take the room of those dropped before them, so each dump must be its own line's, also
// right after the text of the line that had the room was asked for; and a CR LF cut between two
// reads joins the dump of the line the CR ended.
TEST(HexDump, EachEndedLinesDumpIsMadeFromItsOwnBytes) {
    ConsoleText text;
    text.set_limits({.max_lines = 3, .max_chars = 64 * 1024});
    text.set_mode(ShowMode::hex);
    const ConsoleLines& lines = text.lines();
    for (int i = 0; i < 40; ++i) {
        const std::string line = std::string(20, static_cast<char>('a' + i % 26)) + "\r";
        text.feed(bytes_of(line), 0);
        text.feed(bytes_of("\n"), 0);
        for (std::uint64_t n = lines.first_line(); n < lines.end().line; ++n) {
            const std::string_view raw = lines.raw(n);
            ASSERT_EQ(raw.size(), 22u) << "line " << n;
            EXPECT_EQ(raw[0], static_cast<char>('a' + (n % 26))) << "line " << n;
            EXPECT_EQ(lines.line_text(n), hex_dump::rows_of(raw)) << "line " << n;
            EXPECT_EQ(lines.line_breaks(n), "\n");
        }
    }
    const std::string dumped = lines.text();
    text.set_mode(ShowMode::terminal);
    text.set_mode(ShowMode::hex);
    EXPECT_EQ(lines.text(), dumped) << "shown as text and as a dump again";
    EXPECT_EQ(lines.text(lines.begin(), lines.end()), dumped);
}

// A line the device never ends keeps its newest bytes, and their dump starts a row with the
// first of them.
TEST(HexDump, ALineThatNeverEndsKeepsItsNewestBytesInWholeRows) {
    ConsoleText text;
    text.set_limits({.max_lines = 100, .max_chars = 1024});
    text.set_mode(ShowMode::hex);
    text.feed(bytes_of("start\n"), 0);
    std::string sent;
    for (int i = 0; i < 5000; ++i) {
        const std::string piece(1, static_cast<char>('a' + i % 26));
        sent += piece;
        text.feed(bytes_of(piece), 0);
    }
    const ConsoleLines& lines = text.lines();
    const std::uint64_t last = lines.end().line;
    EXPECT_TRUE(lines.raw_cut(last));
    const std::string_view kept = lines.raw(last);
    EXPECT_TRUE(sent.ends_with(kept));
    EXPECT_LE(kept.size(), 1024u);
    EXPECT_EQ(lines.line_text(last), hex_dump::rows_of(kept));
    EXPECT_LE(lines.counted_chars(), 1024u);
    text.set_mode(ShowMode::terminal);
    EXPECT_EQ(lines.line_text(last), sent.substr(sent.size() - lines.line_text(last).size()));
}

// The scrollback keeps what the README says of coloured text: 12,000 lines of 66 characters, each
// character in a 256-colour code of its own (732 bytes a line), keep their newest 10,000 lines,
// the bytes that arrived for each kept beside them.
TEST(ConsoleText, KeepsTenThousandLinesOfTextColouredCharacterByCharacter) {
    std::string line;
    for (int c = 0; c < 66; ++c)
        line += "\x1b[38;5;" + std::to_string(10 + c) + "m" + static_cast<char>('a' + c % 26);
    line += "\x1b[0m\r\n";
    ASSERT_EQ(line.size(), 732u);
    std::string all;
    for (int i = 0; i < 12000; ++i)
        all += line;
    ConsoleText text;
    text.feed(bytes_of(all), 0);
    const ConsoleLines& lines = text.lines();
    EXPECT_EQ(lines.line_count(), 10001u) << "10,000 lines and the one being written";
    EXPECT_EQ(lines.first_line(), 2000u);
    EXPECT_EQ(lines.raw(lines.first_line()), line);
    EXPECT_EQ(lines.raw(lines.first_line() + 9999), line);
}

} // namespace
} // namespace vantle
