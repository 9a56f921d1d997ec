// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/line_collector.hpp"
#include "text/cells.hpp"
#include "text/terminal.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <glib.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

namespace test {
// GoogleTest finds PrintTo by the namespace of its argument, which is why this one stands in
// vantle::test beside the type and not in the unnamed namespace below. Strings go through
// PrintToString, so that ESC, CR and BS come out as escapes instead of acting on the console that
// shows the failure.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "lines " << ::testing::PrintToString(o.lines) << ", current "
        << ::testing::PrintToString(o.current) << ", cells "
        << ::testing::PrintToString(cell_chars(o.cells)) << ", cursor " << o.cursor
        << (o.holding ? ", holding" : "") << (o.line_started ? ", started" : "");
}

void PrintTo(const Line& line, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(line.text) << " "
        << ::testing::PrintToString(line.breaks) << " " << ::testing::PrintToString(line.runs)
        << "}";
}
} // namespace test

namespace {

using test::cell_chars;
using test::Line;
using test::LineCollector;
using test::Outcome;
using test::outcome_of;

// This helper and the two after it take the look to build on as their last argument, so they nest:
// with(Attributes::bold, fg(3)) is bold on palette colour 3.
Attributes fg(std::uint8_t index, Attributes a = {}) {
    a.fg = Color::palette(index);
    return a;
}
Attributes bg(std::uint8_t index, Attributes a = {}) {
    a.bg = Color::palette(index);
    return a;
}
Attributes with(Attributes::Flag flag, Attributes a = {}) {
    a.set(flag, true);
    return a;
}

const Attributes red = fg(1);
const Attributes green = fg(2);
const Attributes bold_red = with(Attributes::bold, red);
const Attributes bold_green = with(Attributes::bold, green);
const Attributes bold_yellow = with(Attributes::bold, fg(3));

// A stretch of text in one look.
struct Seg {
    std::string text;
    Attributes attrs = {};
};
using Segs = std::vector<Seg>;

// Builds the Line a row expects from its segments, joining their texts and giving each one a run.
// An empty list gives an empty line without runs, which is what a row without current asks for.
Line line_of(const Segs& segs, std::string breaks = "") {
    Line line;
    for (const Seg& seg : segs) {
        // The run starts where the text ends so far, so it has to be added before the text grows.
        // For "a", a red "X" and "c" the starts are 0, 1 and 2. Offsets and lengths count bytes,
        // so a two-byte character counts as 2.
        test::add_run(line.runs, line.text.size(), seg.text.size(), seg.attrs);
        line.text += seg.text;
    }
    line.breaks = std::move(breaks);
    return line;
}

struct Ended {
    Segs segs;
    // The characters that ended the line. A CR and the LF after it count as one end, "\r\n", even
    // with a sequence between them, as in cr_lf_through_sgr.
    std::string breaks;
};

// One row: the input and what must have come of it. lines and current are compared in each row, so
// leaving them out claims that nothing ended or that the line is empty. cursor and cells are
// checked just where a row gives them. flushed does two jobs: its presence also says that the
// terminal must be holding an unfinished sequence after the input.
struct Case {
    std::string name;
    std::string input;
    std::vector<Ended> lines = {}; // the lines that ended
    Segs current = {};             // the line being written
    // The cursor's column counted from 0, while the sequences count from 1. In to_column, ESC [3G
    // on "abcdef" puts the cursor at 2, X replaces the c, and the cursor ends at 3.
    std::optional<std::size_t> cursor = std::nullopt;
    // The cells of the line being written, '.' for a blank one.
    std::optional<std::string> cells = std::nullopt;
    // When a sequence is left open: the line being written once flush() shows it.
    std::optional<Segs> flushed = std::nullopt;
    // Chooses what a CR does. By default it ends the line, so "10%\r20%" is an ended line and a
    // current one; when set it takes the cursor back to column 0 and 20% overwrites 10%. The two
    // systemd_status rows give the same input both ways, for three ended lines and for one.
    bool cr_moves = false;
};

// GoogleTest prints the parameter of a failing case with this; the escaped input stands for the
// whole row, as its name is already in the test's name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input) << (c.cr_moves ? ", CR moves" : "");
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Kept as a string of its own because a hex escape takes in as many hex digits as follow: "\x1bc"
// in one literal would not be ESC and c. It also makes each + after it a string concatenation and
// not pointer arithmetic.
const std::string esc = "\x1b";

// The length rows count from ESC to the last character. csi_longest is ESC, [, 30 times two
// characters, 1 and m: 2 + 60 + 2 = 64, still read as a sequence; one more "0;" makes 66 and the
// whole of it shows as text. string_longest is ESC, ], 1021 letters and BEL, 1024 in all. In
// string_overlong_at_st the same letters end with ESC and a backslash, one character more, so it
// shows. Whoever moves a limit has to change these counts with it.
const Case cases[] = {
    // Text and line ends.
    {.name = "plain_text", .input = "hello, world", .current = {{"hello, world"}}, .cursor = 12},
    {.name = "line_ends",
     .input = "a\nb\r\nc\rd",
     .lines = {{{{"a"}}, "\n"}, {{{"b"}}, "\r\n"}, {{{"c"}}, "\r"}},
     .current = {{"d"}}},
    {.name = "empty_lines",
     .input = "\n\r\n\n\r",
     .lines = {{{}, "\n"}, {{}, "\r\n"}, {{}, "\n"}, {{}, "\r"}}},
    {.name = "lf_then_cr",
     .input = "a\n\rb",
     .lines = {{{{"a"}}, "\n"}, {{}, "\r"}},
     .current = {{"b"}}},
    {.name = "cr_cr_lf", .input = "a\r\r\n", .lines = {{{{"a"}}, "\r"}, {{}, "\r\n"}}},
    {.name = "controls_and_c1_stay",
     .input = "a\tb\a\x7f\u0085\u009b31m\u009c",
     .current = {{"a\tb\a\x7f\u0085\u009b31m\u009c"}}},
    {.name = "non_ascii",
     .input = "h\u00e9llo \u65e5\u672c \U0001F600",
     .current = {{"h\u00e9llo \u65e5\u672c \U0001F600"}},
     .cursor = 13},

    // What firmware prints.
    {.name = "zephyr_log",
     .input = esc + "[1;32m[00:00:01.234,567] <inf> main: sensor ready" + esc + "[0m\r\n",
     .lines = {{{{"[00:00:01.234,567] <inf> main: sensor ready", bold_green}}, "\r\n"}}},
    {.name = "zephyr_levels",
     .input = esc + "[1;31m<err> bt: fail" + esc + "[0m\r\n" + esc + "[1;33m<wrn> net: slow" + esc +
              "[0m\r\n<dbg> x\r\n",
     .lines = {{{{"<err> bt: fail", bold_red}}, "\r\n"},
               {{{"<wrn> net: slow", bold_yellow}}, "\r\n"},
               {{{"<dbg> x"}}, "\r\n"}}},
    {.name = "esp_idf_log",
     .input = esc + "[0;32mI (312) wifi: connected" + esc + "[0m\n" + esc +
              "[0;31mE (320) app: no sensor" + esc + "[0m\n",
     .lines = {{{{"I (312) wifi: connected", green}}, "\n"},
               {{{"E (320) app: no sensor", red}}, "\n"}}},
    {.name = "systemd_ok",
     .input = "[" + esc + "[0;32m  OK  " + esc + "[0m] Started " + esc + "[0;1;39mJournal" + esc +
              "[0m.\r\n",
     .lines =
         {{{{"["}, {"  OK  ", green}, {"] Started "}, {"Journal", with(Attributes::bold)}, {"."}},
           "\r\n"}}},
    {.name = "systemd_osc",
     .input = esc + "]0;host: booting\aBooting " + esc +
              "]8;;file://host/usr/lib/systemd/system/systemd-journald.service" + esc +
              "\\journald" + esc + "]8;;" + esc + "\\\n",
     .lines = {{{{"Booting journald"}}, "\n"}}},
    {.name = "systemd_status_lines",
     .input = "[ ***  ] wait 1s\r" + esc + "[K[  *** ] wait 2s\r" + esc + "[K[  OK  ] Done\r\n",
     .lines = {{{{"[ ***  ] wait 1s"}}, "\r"},
               {{{"[  *** ] wait 2s"}}, "\r"},
               {{{"[  OK  ] Done"}}, "\r\n"}}},
    {.name = "systemd_status_rewritten",
     .input = "[ ***  ] wait 1s\r" + esc + "[K[  *** ] wait 2s\r" + esc + "[K[  OK  ] Done\r\n",
     .lines = {{{{"[  OK  ] Done"}}, "\r\n"}},
     .cr_moves = true},
    {.name = "uboot_countdown",
     .input = "Hit any key to stop autoboot:  3 \b\b\b 2 \b\b\b 1 \b\b\b 0 \n",
     .lines = {{{{"Hit any key to stop autoboot:  0 "}}, "\n"}}},
    {.name = "uboot_menu",
     .input = esc + "[2J" + esc + "[1;1H  *** U-Boot Boot Menu ***\n" + esc + "[3;1H" + esc +
              "[7m  1. Boot" + esc + "[0m\n",
     .lines = {{{{"  *** U-Boot Boot Menu ***"}}, "\n"},
               {{{"  1. Boot", with(Attributes::inverse)}}, "\n"}}},
    {.name = "micropython_insert",
     .input = ">>> prnt" + esc + "[2Dint" + esc + "[2D",
     .current = {{">>> print"}},
     .cursor = 7},
    {.name = "micropython_backspace",
     .input = ">>> abc\b" + esc + "[K",
     .current = {{">>> ab"}},
     .cursor = 6},
    {.name = "micropython_delete",
     .input = ">>> abcd" + esc + "[2D\bcd" + esc + "[K" + esc + "[2D",
     .current = {{">>> acd"}},
     .cursor = 5},
    {.name = "zephyr_shell_ignored",
     .input = "uart:~$ " + esc + "[6n" + esc + "7hello" + esc + "8" + esc + "[?7h" + esc + "[J",
     .current = {{"uart:~$ hello"}}},
    {.name = "zephyr_shell_insert",
     .input = "uart:~$ helo" + esc + "[1Dlo" + esc + "[1D",
     .current = {{"uart:~$ hello"}},
     .cursor = 12},
    {.name = "zephyr_shell_clear_line",
     .input = "uart:~$ hello" + esc + "[2K\ruart:~$ ",
     .lines = {{{}, "\r"}},
     .current = {{"uart:~$ "}}},

    // BS and the cursor moves.
    {.name = "bs_then_overwrite", .input = "abc\b\bX", .current = {{"aXc"}}, .cursor = 2},
    {.name = "bs_erases_nothing", .input = "abc\b", .current = {{"abc"}}, .cursor = 2},
    {.name = "bs_stops_at_start", .input = "ab\b\b\bX", .current = {{"Xb"}}},
    {.name = "bs_on_empty_line", .input = "\b\bab", .current = {{"ab"}}},
    {.name = "bs_never_reaches_ended_line",
     .input = "ab\n\bc",
     .lines = {{{{"ab"}}, "\n"}},
     .current = {{"c"}}},
    {.name = "left_default_one", .input = "abc" + esc + "[DX", .current = {{"abX"}}},
    {.name = "left_zero_is_one", .input = "abc" + esc + "[0DX", .current = {{"abX"}}},
    {.name = "left_empty_first_param", .input = "abc" + esc + "[;5DX", .current = {{"abX"}}},
    {.name = "left_stops_at_start", .input = "abc" + esc + "[99DX", .current = {{"Xbc"}}},
    {.name = "right_pads_past_end",
     .input = "abc" + esc + "[2D" + esc + "[5CX",
     .current = {{"abc   X"}},
     .cursor = 7,
     .cells = "abc...X"},
    {.name = "right_at_end", .input = "ab" + esc + "[3Ccd", .current = {{"ab   cd"}}},
    {.name = "right_from_line_start", .input = esc + "[5CE", .current = {{"     E"}}},
    {.name = "right_within", .input = "abcd" + esc + "[3D" + esc + "[2CX", .current = {{"abcX"}}},
    {.name = "to_column", .input = "abcdef" + esc + "[3GX", .current = {{"abXdef"}}, .cursor = 3},
    {.name = "to_column_default", .input = "abc" + esc + "[GX", .current = {{"Xbc"}}},
    {.name = "to_column_past_end", .input = "ab" + esc + "[10Gc", .current = {{"ab       c"}}},
    {.name = "no_further_than_1024_columns_past_end",
     .input = "ab" + esc + "[5000Gc" + esc + "[999999Cd",
     .current = {{"ab" + std::string(1024, ' ') + "c" + std::string(1024, ' ') + "d"}},
     .cursor = 2 + 1024 + 1 + 1024 + 1},
    {.name = "overwrite_past_end",
     .input = "abc" + esc + "[2DXYZW",
     .current = {{"aXYZW"}},
     .cursor = 5},
    {.name = "overwrite_non_ascii",
     .input = "h\u00e9llo\b\bX\u65e5\u672c\u8a9e\b\bY",
     .current = {{"h\u00e9lX\u65e5\u672cY"}},
     .cursor = 9},
    {.name = "overwrite_combining", .input = "e\u0301x\bY", .current = {{"e\u0301Y"}}},
    {.name = "overwrite_tab", .input = "a\tb\bX", .current = {{"a\tX"}}},
    {.name = "overwrite_looks",
     .input = "abc" + esc + "[2D" + esc + "[31mX",
     .current = {{"a"}, {"X", red}, {"c"}}},

    // Columns, as a terminal counts them: a wide character takes two, a combining mark none, a
    // tab runs to the next stop of 8.
    {.name = "wide_then_bs",
     .input = "\u4f60\u597d\b\bX",
     .current = {{"\u4f60X"}},
     .cursor = 3,
     .cells = "\u4f60X"},
    {.name = "wide_then_column", .input = "\u4f60\u597d" + esc + "[3GX", .current = {{"\u4f60X"}}},
    {.name = "wide_cursor",
     .input = "\u65e5\u672c\u8a9e",
     .current = {{"\u65e5\u672c\u8a9e"}},
     .cursor = 6},
    {.name = "combining_then_bs", .input = "e\u0301\bx", .current = {{"x"}}, .cursor = 1},
    {.name = "combining_is_no_column",
     .input = "e\u0301a\u0300",
     .current = {{"e\u0301a\u0300"}},
     .cursor = 2,
     .cells = "e\u0301a\u0300"},
    {.name = "combining_takes_its_cells_looks",
     .input = "e" + esc + "[31m\u0301x",
     .current = {{"e\u0301"}, {"x", red}}},
    {.name = "combining_joins_the_cell_before_the_cursor",
     .input = "ab\b\u0301",
     .current = {{"a\u0301b"}},
     .cursor = 1},
    {.name = "write_into_half_a_wide_character",
     .input = "\u4f60\u597d\bX",
     .current = {{"\u4f60 X"}},
     .cells = "\u4f60.X"},
    {.name = "wide_over_two",
     .input = "abcd" + esc + "[3D\u4f60",
     .current = {{"a\u4f60d"}},
     .cursor = 3},
    {.name = "wide_over_half_of_a_wide",
     .input = "a\u4f60b" + esc + "[1G\u597d",
     .current = {{"\u597d b"}},
     .cells = "\u597d.b"},
    {.name = "wide_at_the_end_over_half",
     .input = "ab\u4f60" + esc + "[2DX",
     .current = {{"abX"}},
     .cursor = 3},
    {.name = "write_into_a_tab",
     .input = "a\tb\b\bX",
     .current = {{"a      Xb"}},
     .cells = "a......Xb"},
    {.name = "tab_at_the_end_then_bs", .input = "a\t\bX", .current = {{"a      X"}}},
    {.name = "tab_moves_over_the_text",
     .input = "abcdefghij\r\tX",
     .current = {{"abcdefghXj"}},
     .cr_moves = true},
    {.name = "words_over_a_tab_of_one_column",
     .input = "abcdefg\t\u00e9z\rXXXXXXXXX",
     .current = {{"XXXXXXXXXz"}},
     .cr_moves = true},
    {.name = "words_over_text_then_a_mark",
     .input = "abcdef\u00e9z\rXXXXXXX\u0301",
     .current = {{"XXXXXXX\u0301z"}},
     .cr_moves = true},
    {.name = "tab_column", .input = "ab\tc" + esc + "[9GX", .current = {{"ab\tX"}}},
    {.name = "cr_moves_over_wide",
     .input = "\u65e5\u672c\rab",
     .current = {{"ab\u672c"}},
     .cr_moves = true},

    // Erasing in the line.
    {.name = "erase_to_end",
     .input = "abcdef" + esc + "[3D" + esc + "[K",
     .current = {{"abc"}},
     .cursor = 3},
    {.name = "erase_to_end_zero",
     .input = "abcdef" + esc + "[3D" + esc + "[0KX",
     .current = {{"abcX"}}},
    {.name = "erase_to_end_at_end", .input = "abc" + esc + "[K", .current = {{"abc"}}},
    {.name = "erase_to_start",
     .input = "abcdef" + esc + "[3D" + esc + "[1K",
     .current = {{"    ef"}},
     .cursor = 3,
     .cells = "....ef"},
    {.name = "erase_to_start_at_end", .input = "abc" + esc + "[1Kd", .current = {{"   d"}}},
    {.name = "erase_line",
     .input = "abcdef" + esc + "[3D" + esc + "[2K",
     .current = {},
     .cursor = 3,
     .cells = ""},
    {.name = "erase_line_then_write",
     .input = "abcdef" + esc + "[3D" + esc + "[2KX",
     .current = {{"   X"}}},
    {.name = "erase_line_then_move",
     .input = "abcdef" + esc + "[2K" + esc + "[3GX",
     .current = {{"  X"}},
     .cells = "..X"},
    {.name = "erase_unknown_mode",
     .input = "abc" + esc + "[2D" + esc + "[3KX",
     .current = {{"aXc"}}},
    {.name = "erase_takes_the_background",
     .input = esc + "[41mabc" + esc + "[2D" + esc + "[1K",
     .current = {{"  c", bg(1)}}},
    {.name = "erased_blanks_at_the_end_show_their_background",
     .input = esc + "[41mab" + esc + "[1K",
     .current = {{"  ", bg(1)}},
     .cells = ".."},
    {.name = "erase_to_end_takes_the_background",
     .input = "abcd" + esc + "[2D" + esc + "[44;31m" + esc + "[K",
     .current = {{"ab"}, {"  ", bg(4)}},
     .cursor = 2},
    {.name = "erase_all_takes_the_background",
     .input = "abc" + esc + "[2D" + esc + "[41m" + esc + "[2KX",
     .current = {{" X ", bg(1)}}},
    {.name = "erase_empty_line",
     .input = esc + "[2K" + esc + "[1K" + esc + "[Kab",
     .current = {{"ab"}}},

    // The carriage return option.
    {.name = "cr_moves_progress",
     .input = "10%\r20%\r100%\r\n",
     .lines = {{{{"100%"}}, "\r\n"}},
     .cr_moves = true},
    {.name = "cr_moves_overwrites",
     .input = "long text\rab",
     .current = {{"abng text"}},
     .cursor = 2,
     .cr_moves = true},
    {.name = "cr_moves_twice", .input = "a\r\rb", .current = {{"b"}}, .cr_moves = true},
    {.name = "cr_moves_waits_at_end",
     .input = "abc\r",
     .current = {{"abc"}},
     .cursor = 3,
     .cr_moves = true},
    {.name = "cr_moves_lf_through_sgr",
     .input = "ab\r" + esc + "[31m\n",
     .lines = {{{{"ab"}}, "\r\n"}},
     .cr_moves = true},
    {.name = "cr_moves_then_erase",
     .input = "abc\r" + esc + "[K\n",
     .lines = {{{}, "\n"}},
     .cr_moves = true},
    {.name = "cr_moves_then_bs", .input = "abc\r\bX", .current = {{"Xbc"}}, .cr_moves = true},
    {.name = "cr_moves_then_right",
     .input = "abc\r" + esc + "[2CX",
     .current = {{"abX"}},
     .cr_moves = true},
    {.name = "cr_lf_through_sgr", .input = "ab\r" + esc + "[0m\n", .lines = {{{{"ab"}}, "\r\n"}}},
    {.name = "cr_lf_through_erase", .input = "ab\r" + esc + "[K\n", .lines = {{{{"ab"}}, "\r\n"}}},
    {.name = "cr_then_bs", .input = "ab\r\bX", .lines = {{{{"ab"}}, "\r"}}, .current = {{"X"}}},

    // Looks last across lines.
    {.name = "looks_across_lines",
     .input = esc + "[31ma\nb" + esc + "[0mc",
     .lines = {{{{"a", red}}, "\n"}},
     .current = {{"b", red}, {"c"}}},
    {.name = "private_and_intermediate_sgr_ignored",
     .input = esc + "[>4;2m" + esc + "[1 mX",
     .current = {{"X"}}},

    // Other sequences, consumed.
    {.name = "other_csi",
     .input = esc + "[2J" + esc + "[H" + esc + "[10;20H" + esc + "[5A" + esc + "[3B" + esc +
              "[?25l" + esc + "[6n" + esc + "[1 qok",
     .current = {{"ok"}}},
    {.name = "two_char_escapes",
     .input = esc + "7" + esc + "8" + esc + "c" + esc + "(B" + esc + "=" + esc + "xok",
     .current = {{"ok"}}},
    {.name = "strings",
     .input = esc + "Pq#0;1" + esc + "\\" + esc + "Xsos" + esc + "\\" + esc + "^pm" + esc + "\\" +
              esc + "_apc" + esc + "\\" + esc + "]0;t\u00eftle\a" + esc + "]2;x" + esc + "\\ok",
     .current = {{"ok"}}},

    // Read as the DEC state machine reads ECMA-48.
    {.name = "c0_inside_csi_is_carried_out",
     .input = "abcdef" + esc + "[2\bDX",
     .current = {{"abcXef"}},
     .cursor = 4},
    {.name = "lf_inside_csi_ends_the_line",
     .input = "ab" + esc + "[1;3\nx" + "y",
     .lines = {{{{"ab"}}, "\n"}},
     .current = {{"y"}}},
    {.name = "cr_inside_csi_ends_the_line",
     .input = "ab" + esc + "[31\rmX",
     .lines = {{{{"ab"}}, "\r"}},
     .current = {{"X", red}}},
    {.name = "cr_inside_csi_moves",
     .input = "abcd" + esc + "[\r2CX",
     .current = {{"abXd"}},
     .cr_moves = true},
    {.name = "crlf_around_a_csi",
     .input = "ab\r" + esc + "[\n31mX",
     .lines = {{{{"ab"}}, "\r\n"}},
     .current = {{"X", red}}},
    {.name = "controls_inside_csi_show",
     .input = "ab" + esc + "[\a\t31mc",
     .current = {{"ab\a\t"}, {"c", red}}},
    {.name = "control_inside_escape", .input = esc + "\x01zx", .current = {{"\x01x"}}},
    {.name = "control_inside_intermediate",
     .input = esc + "(\nBx",
     .lines = {{{}, "\n"}},
     .current = {{"x"}}},
    {.name = "can_cancels_csi", .input = "a" + esc + "[31\x18mb", .current = {{"amb"}}},
    {.name = "sub_cancels_string",
     .input = "a" + esc +
              "]0;title\x1a"
              "b",
     .current = {{"ab"}}},
    {.name = "can_cancels_escape", .input = esc + "\x18[31mx", .current = {{"[31mx"}}},
    {.name = "can_in_text_shows",
     .input = "a\x18\x1a"
              "b",
     .current = {{"a\x18\x1a"
                  "b"}}},
    {.name = "esc_starts_anew", .input = esc + esc + "[31mX", .current = {{"X", red}}},
    {.name = "esc_starts_anew_in_csi",
     .input = esc + "[31" + esc + "[32mX",
     .current = {{"X", green}}},
    {.name = "esc_starts_anew_in_string",
     .input = esc + "]0;ti" + esc + "[31mX",
     .current = {{"X", red}}},
    {.name = "esc_esc_in_string", .input = esc + "]0;a" + esc + esc + "\\x", .current = {{"x"}}},
    {.name = "del_ignored_in_csi",
     .input = "abc" + esc +
              "[\x7f"
              "2\x7f"
              "DX",
     .current = {{"aXc"}}},
    {.name = "parameter_after_intermediate", .input = esc + "[1 2mX", .current = {{"X"}}},
    {.name = "private_marker_after_parameter", .input = esc + "[1?31mX", .current = {{"X"}}},
    {.name = "private_sequences_do_nothing",
     .input = esc + "[?25l" + esc + "[>0c" + esc + "[=1h" + esc + "[?1049hok",
     .current = {{"ok"}}},

    // What breaks off shows.
    {.name = "broken_by_non_ascii", .input = esc + "[1\u00e9", .current = {{"\x1b[1\u00e9"}}},
    {.name = "broken_by_c1", .input = esc + "\u009b1m", .current = {{"\x1b\u009b1m"}}},
    {.name = "string_broken_by_lf",
     .input = esc + "]0;ti\nx",
     .lines = {{{{"\x1b]0;ti"}}, "\n"}},
     .current = {{"x"}}},
    {.name = "string_broken_by_c1",
     .input = esc + "]0;a\u009cb",
     .current = {{"\x1b]0;a\u009c"
                  "b"}}},
    {.name = "dcs_not_ended_by_bel", .input = esc + "Pab\ac", .current = {{"\x1bPab\ac"}}},
    {.name = "broken_keeps_looks",
     .input = esc + "[32m" + esc + "]0;t\n",
     .lines = {{{{"\x1b]0;t", green}}, "\n"}}},
    {.name = "cr_moves_then_broken",
     .input = "abc\r" + esc + "\u00e9",
     .current = {{"\x1b\u00e9"
                  "c"}},
     .cr_moves = true},

    // Lengths: 64 characters at most, a string 1024.
    {.name = "csi_longest",
     .input = esc + "[" + repeat("0;", 30) + "1mX",
     .current = {{"X", with(Attributes::bold)}}},
    {.name = "csi_overlong",
     .input = esc + "[" + repeat("0;", 31) + "1mX",
     .current = {{"\x1b[" + repeat("0;", 31) + "1mX"}}},
    {.name = "csi_long_number", .input = esc + "[" + repeat("1", 61) + "mX", .current = {{"X"}}},
    {.name = "escape_longest", .input = esc + repeat(" ", 62) + "0x", .current = {{"x"}}},
    {.name = "escape_overlong",
     .input = esc + repeat(" ", 63) + "0x",
     .current = {{"\x1b" + repeat(" ", 63) + "0x"}}},
    {.name = "string_longest", .input = esc + "]" + repeat("a", 1021) + "\ax", .current = {{"x"}}},
    {.name = "string_overlong",
     .input = esc + "]" + repeat("a", 1022) + "\ax",
     .current = {{"\x1b]" + repeat("a", 1022) + "\ax"}}},
    {.name = "string_overlong_at_st",
     .input = esc + "]" + repeat("a", 1021) + esc + "\\x",
     .current = {{"\x1b]" + repeat("a", 1021) + "\x1b\\x"}}},

    // Left open: it waits, and flush() shows it.
    {.name = "lone_esc_waits",
     .input = "ab" + esc,
     .current = {{"ab"}},
     .flushed = Segs{{"ab\x1b"}}},
    {.name = "csi_waits",
     .input = "ab" + esc + "[1;3",
     .current = {{"ab"}},
     .flushed = Segs{{"ab\x1b[1;3"}}},
    {.name = "string_waits",
     .input = esc + "[31mab" + esc + "]0;title",
     .current = {{"ab", red}},
     .flushed = Segs{{"ab\x1b]0;title", red}}},
    {.name = "string_escape_waits",
     .input = "ab" + esc + "]0;t" + esc,
     .current = {{"ab"}},
     .flushed = Segs{{"ab\x1b]0;t\x1b"}}},
    {.name = "del_waits",
     .input = "ab" + esc + "[\x7f",
     .current = {{"ab"}},
     .flushed = Segs{{"ab\x1b[\x7f"}}},
    {.name = "waits_across_a_line_end",
     .input = "ab" + esc + "[3\n1;",
     .lines = {{{{"ab"}}, "\n"}},
     .current = {},
     .flushed = Segs{{"\x1b[31;"}}},
    // A mark that comes once the line's columns were counted to its end joins the last cell,
    // and what is written after it still finds its cells.
    {.name = "mark_after_the_line_was_measured",
     .input = repeat("\u65e5", 22) + esc + "[K\u0301\x7f" + esc + "[Dq",
     .current = {{repeat("\u65e5", 22) + "\u0301q"}},
     .cursor = 45},
    // Marks with nothing before them join the cell that follows them, a blank here.
    {.name = "marks_alone_then_a_move",
     .input = "\u0301" + esc + "[C\U0001F600" + esc + "[G\u200B",
     .current = {{"\u200B\U0001F600"}},
     .cursor = 1},
    {.name = "waits_while_editing",
     .input = "abc\b\b" + esc + "[",
     .current = {{"abc"}},
     .flushed = Segs{{"a\x1b["}}},
    // Digits either side of a ':' make one count, and one erase mode.
    {.name = "colon_in_a_count",
     .input = "abcdefghijklmn" + esc + "[1:2DX" + esc + "[:1K" + esc + "[1:1G" + esc + "[0:K",
     .current = {{"    efghij"}},
     .cursor = 10},
};

// Cuts the text into its UTF-8 characters without copying: the views point into s, which has to
// outlive them.
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8::length(static_cast<unsigned char>(s[i]));
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// Feeds the pieces in turn, checking after each that the sink holds what the cells show, and
// gives the outcome before and after flush().
std::pair<Outcome, Outcome> run(const std::vector<std::string_view>& pieces, bool cr_moves) {
    Terminal terminal;
    terminal.set_carriage_return_moves(cr_moves);
    LineCollector sink;
    for (const std::string_view piece : pieces) {
        terminal.feed(piece, sink);
        // The sink knows the line just from the calls it got, the terminal from its cells.
        // Comparing them after each piece catches an update that was missed or sent wrongly even
        // where later output would cover it up, such as an overwrite.
        EXPECT_EQ(sink.current, test::render(terminal.line().cells()));
    }
    // Taken before flush(), which shows a waiting sequence as text and so changes the current
    // line, the cursor and holding.
    const Outcome fed = outcome_of(terminal, sink);
    terminal.flush(sink);
    EXPECT_EQ(sink.current, test::render(terminal.line().cells()));
    EXPECT_EQ(sink.broken_rules, std::vector<std::string>{});
    return {fed, outcome_of(terminal, sink)};
}

class TerminalCase : public ::testing::TestWithParam<Case> {};

// Feeds each row in three ways. The whole input in one call is checked against the table; then one
// character at a time, and cut in two at each character boundary, are checked against that first
// run. A sequence, a CR LF pair or an open string has to give the same result however the calls
// divide it.
TEST_P(TerminalCase, WholeByCharacterAndCutEverywhere) {
    const Case& c = GetParam();
    const auto [fed, flushed] = run({c.input}, c.cr_moves);

    std::vector<Line> lines;
    for (const Ended& e : c.lines)
        lines.push_back(line_of(e.segs, e.breaks));
    EXPECT_EQ(fed.lines, lines);
    // For colon_in_a_count, 1:2 is 12: the cursor goes from 14 back to 2 and X takes it to 3. :1
    // is erase mode 1, which blanks columns 0 to 3, the cursor's own included. 1:1 is column 11,
    // index 10, and 0: erases from there on, leaving four blanks and "efghij".
    EXPECT_EQ(fed.current, line_of(c.current));
    if (c.cursor) {
        EXPECT_EQ(fed.cursor, *c.cursor);
    }
    if (c.cells) {
        // The cells mark with a dot the gap that the text shows as a space. In
        // write_into_half_a_wide_character two wide characters fill columns 0 to 3; BS goes to 3,
        // X lands in the second half of the last one, and its first half turns blank, so the cells
        // end in ".X". In erase_to_start the cursor is at 3 and its own cell goes too, which makes
        // four dots before "ef".
        EXPECT_EQ(cell_chars(fed.cells), *c.cells);
    }
    // Holding is expected exactly where the row has something for flush() to show, so a sequence
    // that should have ended but still waits fails here.
    EXPECT_EQ(fed.holding, c.flushed.has_value());
    EXPECT_FALSE(flushed.holding);
    EXPECT_EQ(flushed.lines, lines);
    if (c.flushed) {
        // What waits is written like text, in the looks in force and at the cursor. In
        // waits_while_editing two BS leave the cursor at 1, so ESC and [ replace b and c:
        // "a\x1b[".
        EXPECT_EQ(flushed.current, line_of(*c.flushed));
    } else {
        EXPECT_EQ(flushed, fed); // nothing waited, so nothing changes
    }

    const std::vector<std::string_view> chars = characters(c.input);
    const auto [fed_by_char, flushed_by_char] = run(chars, c.cr_moves);
    EXPECT_EQ(fed_by_char, fed) << "one character at a time";
    EXPECT_EQ(flushed_by_char, flushed) << "one character at a time";
    const std::string_view input = c.input;
    for (std::size_t at = 0; at <= input.size();
         at += at < input.size() ? utf8::length(input[at]) : 1) {
        const auto [fed_cut, flushed_cut] =
            run({input.substr(0, at), input.substr(at)}, c.cr_moves);
        EXPECT_EQ(fed_cut, fed) << "cut after byte " << at;
        EXPECT_EQ(flushed_cut, flushed) << "cut after byte " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalCase, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The name becomes part of the test's name, so GoogleTest needs it to
                             // be unique in the table and made of letters, digits and underscores.
                             return info.param.name;
                         });

TEST(Terminal, ResetForgetsLooksLineAndWhatWaits) {
    Terminal terminal;
    LineCollector sink;
    // Leaves something of each kind for reset() to drop: bold red looks, the text ab with the
    // cursor moved back to 1, and a sequence open after "1;".
    terminal.feed("\x1b[1;31mab\b\x1b[1;", sink);
    // Stops the test if nothing waits, as the rest of it would then prove nothing about an open
    // sequence.
    ASSERT_TRUE(terminal.holding());
    terminal.reset();
    EXPECT_FALSE(terminal.holding());
    EXPECT_FALSE(terminal.line_started());
    EXPECT_EQ(terminal.attributes(), Attributes{});
    EXPECT_TRUE(terminal.line().cells().empty());

    // The owner starts its lines afresh too; the rest of the old sequence is text now.
    LineCollector fresh;
    // Had the open sequence survived, 2m would have finished it and left just X. Instead all three
    // characters come as text, in the default look. reset() is given no sink, so it cannot clear
    // the old one; a new one stands for that.
    terminal.feed("2mX\n", fresh);
    EXPECT_EQ(fresh.lines, std::vector<Line>{line_of({{"2mX"}}, "\n")});
    EXPECT_EQ(fresh.broken_rules, std::vector<std::string>{});
}

// A CR is remembered in both modes: one that ended the line waits to join an LF into "\r\n", and
// one that moves has its move put off while it is the last thing read, as cr_moves_waits_at_end
// shows. After reset() the LF has to end an empty line by itself.
TEST(Terminal, ResetForgetsTheCrBeforeIt) {
    for (const bool cr_moves : {false, true}) {
        Terminal terminal;
        terminal.set_carriage_return_moves(cr_moves);
        LineCollector sink;
        terminal.feed("ab\r", sink);
        terminal.reset();
        LineCollector fresh;
        terminal.feed("\n", fresh);
        EXPECT_EQ(fresh.lines, std::vector<Line>{line_of({}, "\n")}) << cr_moves;
        EXPECT_EQ(fresh.broken_rules, std::vector<std::string>{});
    }
}

// The DEC private modes the device sets last from one read to the next, and a reset ends them.
TEST(Terminal, KeepsTheModesTheDeviceSets) {
    // Mode 1 is the application cursor keys and 2004 bracketed paste; h sets and l clears, and one
    // sequence may list several. The ? is part of it: ESC [1h changes neither. In ESC [?1 ESC
    // [?2004h the second ESC drops the first sequence, so mode 1 stays off, while a CR inside a
    // sequence is carried out and leaves it open, so both modes are set.
    const struct {
        std::string input;
        bool cursor_keys;
        bool paste;
    } cases[] = {
        {esc + "[?1h", true, false},
        {esc + "[?2004h", false, true},
        {esc + "[?1;2004h", true, true},
        {esc + "[?1;2004h" + esc + "[?1l", false, true},
        {esc + "[?1h\nline\r\n" + esc + "[31mred", true, false},
        {esc + "[?25;1h" + esc + "[?25l", true, false},
        {esc + "[?1\r;2004h", true, true},
        {esc + "[1h" + esc + "[2004h", false, false},
        {esc + "[?1 h" + esc + "[?2004$h", false, false},
        {esc + "[?1" + esc + "[?2004h", false, true},
        {esc + "[?1\x18h", false, false},
        // Digits either side of a ':' make one mode.
        {esc + "[?200:4h", false, true},
        {esc + "[?1;20:04h" + esc + "[?:1l", false, true},
    };
    for (const auto& c : cases) {
        const std::string_view input = c.input;
        for (std::size_t at = 0; at <= input.size(); ++at) {
            Terminal terminal;
            LineCollector sink;
            terminal.feed(input.substr(0, at), sink);
            terminal.feed(input.substr(at), sink);
            const DeviceModes& modes = terminal.device_modes();
            EXPECT_EQ(modes.application_cursor_keys, c.cursor_keys)
                << ::testing::PrintToString(c.input) << " cut at " << at;
            EXPECT_EQ(modes.bracketed_paste, c.paste)
                << ::testing::PrintToString(c.input) << " cut at " << at;
            terminal.reset();
            EXPECT_EQ(terminal.device_modes(), DeviceModes{});
        }
    }
}

// Whether anything of the line being written has come, for the time a line is stamped with.
TEST(Terminal, LineStarted) {
    // A line counts as started as soon as something comes for it, even if nothing shows: a lone
    // ESC after "a\n", a finished SGR sequence or a BS will do. An LF right after a CR still
    // belongs to the line that ended and starts none. When CR moves, "a\r" is still the same line,
    // so it stays started until the LF.
    const struct {
        std::string input;
        bool cr_moves;
        bool started;
    } cases[] = {
        {"", false, false},     {"a", false, true},       {"a\n", false, false},
        {"a\r", false, false},  {"a\r\n", false, false},  {"a\r", true, true},
        {"a\r\n", true, false}, {"\x1b[0m", false, true}, {"a\n\x1b", false, true},
        {"a\n\b", false, true},
    };
    for (const auto& c : cases) {
        Terminal terminal;
        terminal.set_carriage_return_moves(c.cr_moves);
        LineCollector sink;
        terminal.feed(c.input, sink);
        EXPECT_EQ(terminal.line_started(), c.started) << ::testing::PrintToString(c.input);
    }
}

// A line that never ends is not kept whole: edits reach its last 65,536 characters at least,
// and a move further back stops at the oldest column that can still be edited; the rest of it
// stays as the sink has it.
TEST(Terminal, LongLineKeepsOnlyWhatEditsReach) {
    {
        // The line of 200,000 characters is within reach whole.
        Terminal terminal;
        LineCollector sink;
        terminal.feed(std::string(200000, 'x') + "\x1b[1GW", sink);
        EXPECT_EQ(sink.current.text.substr(0, 2), "Wx");
        EXPECT_EQ(terminal.line().cursor(), 1u);
    }
    Terminal terminal;
    LineCollector sink;
    // Eight columns in five characters and 10 bytes: two-byte, wide and a tab.
    const std::string piece = "\u00e9t\u65e5\u672c\t";
    // Enough to go far past what is kept: 300,000 characters, 600,000 bytes and 480,000 columns.
    constexpr int pieces = 60000;
    for (int i = 0; i < pieces; ++i)
        terminal.feed(piece, sink);
    EXPECT_LE(terminal.line().shown_text().size(), 2 * TextLineEditor::reach);
    const std::uint64_t columns = 8u * pieces;
    EXPECT_EQ(terminal.line().cursor(), columns);
    // The oldest column that can still be edited. Were it 0, nothing would have been let go and
    // the rest of the test would show little.
    const std::uint64_t first = terminal.line().first_column();
    EXPECT_GT(first, 0u);
    // Turns columns back into characters, 5 for each whole piece of 8 columns. At least 65,536
    // characters means 13,108 pieces, or 104,864 columns, so first may be 375,136 at most.
    EXPECT_GE((columns - first) / 8 * 5, 65536u) << "characters within reach";

    // Asks for column 0, which is gone, so the move stops at first; W is one column wide and
    // leaves the cursor one past it.
    terminal.feed("\x1b[1GW", sink);
    EXPECT_EQ(terminal.line().cursor(), first + 1);
    // W is in the oldest column within reach, counted over the sink's text on its own.
    const std::string& text = sink.current.text;
    // W is nowhere in piece, so the first one found is the one just written. The check after it
    // has to stop the test, as the loop would otherwise run past the end of the text.
    const std::size_t w = text.find('W');
    ASSERT_NE(w, std::string::npos);
    std::uint64_t column = 0;
    // cell_width gets the column as well because a tab's width depends on where it starts. The
    // sink still has the whole line, so the count begins at 0 and does not lean on the editor's
    // own numbering.
    for (const char* p = text.data(); p < text.data() + w; p = g_utf8_next_char(p))
        column += static_cast<std::uint64_t>(cell_width(g_utf8_get_char(p), column));
    EXPECT_EQ(column, first);
    EXPECT_EQ(sink.broken_rules, std::vector<std::string>{});
}

// What the terminal passes on, as the text record takes it: everything but the sequences it
// reads to their end, each line end it makes as one LF, and a CR that moves to the line's start
// as a CR; what breaks off shows, and what waits shows once flushed.
TEST(Terminal, PassesOnTheTextWithoutItsSequences) {
    // read is what has been passed on after the input, flushed what flush() adds to it. In
    // "a\rb\r\nc\n\rd" the CR, the CR LF pair, the LF and the last CR each give one LF. With
    // cr_moves the last CR of "10%\r20%\r\n100%\r" is not passed on, as nothing follows to make it
    // move, and flush() adds nothing for it. A BS is passed on as it came, so the countdown row
    // keeps its steps and not the line as edited.
    const struct {
        std::string input;
        std::string read;
        std::string flushed;
        bool cr_moves = false;
    } cases[] = {
        {esc + "[1;32m[00:00:01.234] <inf> ready" + esc + "[0m\r\n", "[00:00:01.234] <inf> ready\n",
         ""},
        {"Hit any key:  3 \b\b\b 2 \n", "Hit any key:  3 \b\b\b 2 \n", ""},
        {">>> prnt" + esc + "[2Dint" + esc + "[K" + esc + "7" + esc + "]0;t\a!", ">>> prntint!",
         ""},
        {"a" + esc + "[1;3\nxb" + esc + "\x01", "a\nb\x01", "\x1b"},
        {"a\tb\a\u0085" + esc + "[", "a\tb\a\u0085", "\x1b["},
        {esc + "]0;ti" + esc + "[31mX", "X", ""},
        {esc + "]0;ti\nX", "\x1b]0;ti\nX", ""},
        {"a\rb\r\nc\n\rd", "a\nb\nc\n\nd", ""},
        {"10%\r20%\r\n100%\r", "10%\r20%\n100%", "", true},
        {"ab\r" + esc + "[K\bc\r\r\n", "ab\r\bc\r\n", "", true},
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            // Skips cuts inside a character, which here means between the two bytes of U+0085. The
            // size is tested first because the last cut has no byte after it.
            if (cut < c.input.size() && utf8::is_continuation(c.input[cut]))
                continue;
            Terminal terminal;
            terminal.set_carriage_return_moves(c.cr_moves);
            std::string read;
            // The terminal writes through this pointer while it is fed and flushed, so read has to
            // stay in place, and it is set before the first feed so that no text is missed.
            terminal.set_text_out(&read);
            LineCollector sink;
            terminal.feed(std::string_view(c.input).substr(0, cut), sink);
            terminal.feed(std::string_view(c.input).substr(cut), sink);
            EXPECT_EQ(read, c.read) << ::testing::PrintToString(c.input) << " cut at " << cut;
            terminal.flush(sink);
            EXPECT_EQ(read, c.read + c.flushed) << ::testing::PrintToString(c.input);
        }
    }
}

} // namespace
} // namespace vantle
