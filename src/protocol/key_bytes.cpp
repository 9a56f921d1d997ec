// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/key_bytes.hpp"

namespace vantle {

namespace {

constexpr char esc = '\x1b';
constexpr char del = '\x7f';

// The cursor and editing keys and F1 to F12. A key with a final letter is ESC [ letter, or
// ESC O letter where `ss3` holds (F1 to F4 always; the arrows, Home and End in application
// cursor mode); one with a number is ESC [ number ~. A modifier is then ESC [ 1 ; m letter or
// ESC [ number ; m ~.
struct Sequence {
    Key key;
    char letter;     // 0 for a numbered key
    int number;      // for ESC [ number ~
    bool always_ss3; // F1 to F4
};

constexpr Sequence sequences[] = {
    {Key::up, 'A', 0, false},      {Key::down, 'B', 0, false},     {Key::right, 'C', 0, false},
    {Key::left, 'D', 0, false},    {Key::home, 'H', 0, false},     {Key::end, 'F', 0, false},
    {Key::insert, 0, 2, false},    {Key::delete_key, 0, 3, false}, {Key::page_up, 0, 5, false},
    {Key::page_down, 0, 6, false}, {Key::f1, 'P', 0, true},        {Key::f2, 'Q', 0, true},
    {Key::f3, 'R', 0, true},       {Key::f4, 'S', 0, true},        {Key::f5, 0, 15, false},
    {Key::f6, 0, 17, false},       {Key::f7, 0, 18, false},        {Key::f8, 0, 19, false},
    {Key::f9, 0, 20, false},       {Key::f10, 0, 21, false},       {Key::f11, 0, 23, false},
    {Key::f12, 0, 24, false},
};

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A character with Ctrl, as X's keyboard translation gives it: @, A to Z (either case), [, \, ],
// ^ and _ as the controls 0x00 to 0x1F, and the keys that share their places on a PC keyboard
// (Space and 2 as NUL, 3 to 7 as ESC to US, / as US, 8 and ? as DEL). Anything else is itself.
char32_t with_control(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    if (c >= '@' && c <= '_')
        return c - '@';
    switch (c) {
    case ' ':
    case '2':
        return 0x00;
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
        return c - '3' + 0x1B;
    case '/':
        return 0x1F;
    case '8':
    case '?':
        return 0x7F;
    default:
        return c;
    }
}

std::string sequence_bytes(const Sequence& s, const KeyPress& press, const DeviceModes& modes) {
    const int modifier = 1 + (press.shift ? 1 : 0) + (press.alt ? 2 : 0) + (press.control ? 4 : 0);
    std::string out(1, esc);
    if (s.letter != 0) {
        if (modifier > 1) {
            out += "[1;" + std::to_string(modifier);
        } else {
            out += (s.always_ss3 || modes.application_cursor_keys) ? 'O' : '[';
        }
        out += s.letter;
        return out;
    }
    out += '[' + std::to_string(s.number);
    if (modifier > 1)
        out += ';' + std::to_string(modifier);
    out += '~';
    return out;
}

} // namespace

std::string key_bytes(const KeyPress& press, const DeviceModes& modes, const KeyChoices& choices) {
    for (const Sequence& s : sequences)
        if (s.key == press.key)
            return sequence_bytes(s, press, modes);
    std::string out;
    if (press.alt)
        out += esc;
    switch (press.key) {
    case Key::text:
        if (press.character == 0)
            return {};
        append_utf8(out, press.control ? with_control(press.character) : press.character);
        break;
    case Key::enter:
        out += choices.enter.empty() ? std::string_view("\r") : choices.enter;
        break;
    case Key::backspace:
        // Ctrl turns it the other way, as in xterm.
        out += (choices.backspace_sends_bs != press.control) ? '\b' : del;
        break;
    case Key::tab:
        if (press.shift)
            return out + esc + "[Z";
        out += '\t';
        break;
    case Key::escape:
        out += esc;
        break;
    default:
        return {};
    }
    return out;
}

std::string paste_bytes(std::string_view text, const DeviceModes& modes,
                        const KeyChoices& choices) {
    const std::string_view enter = choices.enter.empty() ? std::string_view("\r") : choices.enter;
    std::string out;
    out.reserve(text.size() + 12);
    if (modes.bracketed_paste)
        out += "\x1b[200~";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += enter;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c != esc || !modes.bracketed_paste) {
            out += c;
        }
    }
    if (modes.bracketed_paste)
        out += "\x1b[201~";
    return out;
}

} // namespace vantle
