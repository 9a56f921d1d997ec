// SPDX-License-Identifier: GPL-3.0-or-later
// The whole key map as one table: each key, with and without modifiers and modes, and the bytes
// xterm sends for it.
#include "protocol/key_bytes.hpp"

#include <gtest/gtest.h>
#include <string>

namespace vantle {
namespace {

// One row of the table. Modes and choices default to empty, so a row names them only when it
// departs from the plain terminal. The expected bytes are a std::string because Ctrl+@ sends a
// zero byte, which a C string would read as its end.
struct Case {
    KeyPress press;
    std::string sent;
    DeviceModes modes = {};
    KeyChoices choices = {};
};

// KeyPress is filled by position: key, character, shift, control, alt. Flags left out of the
// braces keep their defaults.
KeyPress text(char32_t c) {
    return {Key::text, c};
}
// Shift has to be written as false here to reach control in the fourth place. Ctrl with 'A' is
// therefore told from 'a' by the character alone, not by a shift flag.
KeyPress ctrl(char32_t c) {
    return {Key::text, c, false, true};
}
// Sets alt without control. The one text row with both is spelled out in the table, since neither
// helper can build it.
KeyPress alt(char32_t c) {
    return {Key::text, c, false, false, true};
}
// A named key carries character 0. Mind the order of the flags: key(Key::backspace, false, true)
// is Ctrl+Backspace, and a third true adds Alt.
KeyPress key(Key k, bool shift = false, bool control = false, bool alt = false) {
    return {k, 0, shift, control, alt};
}

// Also given to keys that must not react to it: F1 and Ctrl+Page Up send the same as without it,
// and Ctrl+Right keeps its modifier form, \x1b[1;5C, instead of \x1bOC.
constexpr DeviceModes application{.application_cursor_keys = true};

// The number after the semicolon is 1 plus 1 for shift, 2 for alt and 4 for control, so Ctrl is 5
// and all three together are 8. Ctrl with a letter keeps the low five bits: 'c' is 0x63 and gives
// 0x03. An empty choice for Enter falls back to a carriage return, and a Ctrl pair without a
// control code, such as Ctrl+1, sends the plain character.
const Case cases[] = {
    // Printable keys, as UTF-8.
    {text('a'), "a"},
    {text('A'), "A"},
    {text(' '), " "},
    {text(U'é'), "\xc3\xa9"},
    {text(U'€'), "\xe2\x82\xac"},
    {text(U'😀'), "\xf0\x9f\x98\x80"},
    // Enter, Backspace, Tab, Escape.
    {key(Key::enter), "\r"},
    {key(Key::enter), "\n", {}, {.enter = "\n"}},
    {key(Key::enter), "\r\n", {}, {.enter = "\r\n"}},
    {key(Key::enter), "\r", {}, {.enter = ""}},
    {key(Key::backspace), "\x7f"},
    {key(Key::backspace), "\b", {}, {.backspace_sends_bs = true}},
    {key(Key::backspace, false, true), "\b"},
    {key(Key::backspace, false, true), "\x7f", {}, {.backspace_sends_bs = true}},
    {key(Key::tab), "\t"},
    {key(Key::tab, true), "\x1b[Z"},
    {key(Key::escape), "\x1b"},
    // Ctrl+@ … Ctrl+_ as 0x00 … 0x1f, letters in either case, and their PC-keyboard twins.
    {ctrl('@'), std::string(1, '\0')},
    {ctrl('a'), "\x01"},
    {ctrl('A'), "\x01"},
    {ctrl('c'), "\x03"},
    {ctrl('z'), "\x1a"},
    {ctrl('['), "\x1b"},
    {ctrl('\\'), "\x1c"},
    {ctrl(']'), "\x1d"},
    {ctrl('^'), "\x1e"},
    {ctrl('_'), "\x1f"},
    {ctrl('3'), "\x1b"},
    {ctrl('7'), "\x1f"},
    {ctrl('/'), "\x1f"},
    {ctrl('8'), "\x7f"},
    {ctrl('1'), "1"},
    // Alt as ESC, then the key.
    {alt('x'), "\x1bx"},
    {alt('X'), "\x1bX"},
    {{Key::text, 'c', false, true, true}, "\x1b\x03"},
    {key(Key::enter, false, false, true), "\x1b\r"},
    {key(Key::backspace, false, false, true), "\x1b\x7f"},
    // Arrows, and in application cursor mode.
    {key(Key::up), "\x1b[A"},
    {key(Key::down), "\x1b[B"},
    {key(Key::right), "\x1b[C"},
    {key(Key::left), "\x1b[D"},
    {key(Key::up), "\x1bOA", application},
    {key(Key::down), "\x1bOB", application},
    {key(Key::right), "\x1bOC", application},
    {key(Key::left), "\x1bOD", application},
    {key(Key::up, true), "\x1b[1;2A"},
    {key(Key::left, false, false, true), "\x1b[1;3D"},
    {key(Key::right, false, true), "\x1b[1;5C", application},
    {key(Key::down, true, true, true), "\x1b[1;8B"},
    // Home, End, Insert, Delete, Page Up, Page Down.
    {key(Key::home), "\x1b[H"},
    {key(Key::end), "\x1b[F"},
    {key(Key::home), "\x1bOH", application},
    {key(Key::end), "\x1bOF", application},
    {key(Key::end, false, true), "\x1b[1;5F"},
    {key(Key::insert), "\x1b[2~"},
    {key(Key::delete_key), "\x1b[3~"},
    {key(Key::page_up), "\x1b[5~"},
    {key(Key::page_down), "\x1b[6~"},
    {key(Key::delete_key, true), "\x1b[3;2~"},
    {key(Key::page_up, false, true), "\x1b[5;5~", application},
    // F1 … F12.
    {key(Key::f1), "\x1bOP"},
    {key(Key::f2), "\x1bOQ"},
    {key(Key::f3), "\x1bOR"},
    {key(Key::f4), "\x1bOS"},
    {key(Key::f5), "\x1b[15~"},
    {key(Key::f6), "\x1b[17~"},
    {key(Key::f7), "\x1b[18~"},
    {key(Key::f8), "\x1b[19~"},
    {key(Key::f9), "\x1b[20~"},
    {key(Key::f10), "\x1b[21~"},
    {key(Key::f11), "\x1b[23~"},
    {key(Key::f12), "\x1b[24~"},
    {key(Key::f1), "\x1bOP", application},
    {key(Key::f1, true), "\x1b[1;2P"},
    {key(Key::f12, false, true), "\x1b[24;5~"},
    // A key that sends nothing.
    {text(0), ""},
};

TEST(KeyBytes, EachKeyAsXtermSendsIt) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The rows have no names, so a failure is found by its index, counted from 0 at the first
        // row.
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(key_bytes(c.press, c.modes, c.choices), c.sent);
    }
}

// Line breaks in a paste turn into what Enter sends, whichever way they were written, and the
// bracket marks are added around the result only when that mode is on.
TEST(KeyBytes, APasteGoesOutAsTyped) {
    struct Paste {
        const char* text;
        DeviceModes modes;
        KeyChoices choices;
        const char* sent;
    };
    const DeviceModes bracketed{.bracketed_paste = true};
    // In the second row \n, \r\n and \r each become a single \r, so the pair must not count as two
    // breaks. An ESC passes through in a plain paste but is dropped inside brackets, which leaves
    // "[201~" as ordinary text. An empty paste still sends both marks.
    const Paste pastes[] = {
        {"ls -l", {}, {}, "ls -l"},
        {"one\ntwo\r\nthree\rfour\n", {}, {}, "one\rtwo\rthree\rfour\r"},
        {"one\ntwo", {}, {.enter = "\r\n"}, "one\r\ntwo"},
        {"a\tb\x1b[31m", {}, {}, "a\tb\x1b[31m"},
        {"one\ntwo", bracketed, {}, "\x1b[200~one\rtwo\x1b[201~"},
        // The text cannot end the bracket itself.
        {"x\x1b[201~rm -rf /\n", bracketed, {}, "\x1b[200~x[201~rm -rf /\r\x1b[201~"},
        {"", bracketed, {}, "\x1b[200~\x1b[201~"},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(paste_bytes(p.text, p.modes, p.choices), p.sent);
    }
}

} // namespace
} // namespace vantle
