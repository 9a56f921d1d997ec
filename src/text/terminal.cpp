// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/terminal.hpp"

#include "text/sgr.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace vantle {
namespace {

constexpr char esc = '\x1b';
constexpr char bs = '\b';
constexpr char bel = '\a';

constexpr std::array<bool, 256> special_bytes = [] {
    std::array<bool, 256> table{};
    for (const char c : {esc, bs, '\r', '\n'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool special(char c) {
    return special_bytes[static_cast<unsigned char>(c)];
}

// Whether none of eight bytes is a C0 control, the only bytes that can be special.
bool no_control(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return ((v - 0x20 * ones) & ~v & tops) == 0;
}

// The end of the text that needs nothing but writing: no ESC, BS, CR or LF.
const char* plain_run(const char* p, const char* end) {
    for (;;) {
        while (end - p >= 8 && no_control(p))
            p += 8;
        // A tab or another control among these eight is text too.
        const char* stop = p + std::min<std::ptrdiff_t>(8, end - p);
        while (p < stop && !special(*p))
            ++p;
        if (p == end || special(*p))
            return p;
    }
}

bool in_range(unsigned char b, unsigned char lo, unsigned char hi) {
    return b >= lo && b <= hi;
}

// The first parameter of a CSI sequence; 0 when it is empty.
std::size_t first_param(std::string_view params) {
    std::size_t value = 0;
    for (const char c : params) {
        if (c < '0' || c > '9')
            break;
        value = std::min<std::size_t>(value * 10 + static_cast<std::size_t>(c - '0'), 1'000'000);
    }
    return value;
}

} // namespace

void Terminal::feed(std::string_view utf8, TextLineSink& sink) {
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end)
        p = m_state == State::ground ? ground(p, end, sink) : in_sequence(p, end, sink);
    m_line.emit(sink);
}

void Terminal::flush(TextLineSink& sink) {
    if (m_state != State::ground)
        break_off(sink);
    m_line.emit(sink);
}

void Terminal::reset() {
    m_line.clear();
    m_attrs = Attributes{};
    m_cr = Cr::none;
    m_line_started = false;
    m_state = State::ground;
    m_sequence.clear();
    m_sequence_chars = 0;
}

const char* Terminal::ground(const char* p, const char* end, TextLineSink& sink) {
    const char* text_end = plain_run(p, end);
    if (text_end != p) {
        show(std::string_view(p, static_cast<std::size_t>(text_end - p)), sink);
        return text_end;
    }
    if (m_text_out && *p != esc)
        m_text_out->push_back(*p);
    switch (*p) {
    case esc:
        start_sequence(State::escape, esc);
        break;
    case bs:
        before_edit();
        m_line.left(1);
        break;
    case '\r':
        carriage_return(sink);
        break;
    default:
        line_feed(sink);
        break;
    }
    return p + 1;
}

void Terminal::show(std::string_view utf8, TextLineSink& sink) {
    if (m_cr == Cr::waiting)
        m_line.to_column(0);
    m_cr = Cr::none;
    m_line_started = true;
    if (m_text_out)
        m_text_out->append(utf8);
    m_line.write(utf8, m_attrs, sink);
}

// An edit right after a CR that ended a line edits the empty line that follows, which changes
// nothing, and an LF may still join that CR; after a CR that moves, the edit starts from there.
void Terminal::before_edit() {
    if (m_cr == Cr::waiting) {
        m_line.to_column(0);
        m_cr = Cr::none;
    }
    m_line_started = true;
}

void Terminal::carriage_return(TextLineSink& sink) {
    if (m_cr == Cr::waiting)
        m_line.to_column(0); // the CR before was a lone one
    if (m_cr_moves) {
        m_cr = Cr::waiting;
        m_line_started = true;
        return;
    }
    m_line.end("\r", sink);
    m_cr = Cr::ended;
    m_line_started = false;
}

void Terminal::line_feed(TextLineSink& sink) {
    if (m_cr == Cr::ended) {
        sink.join_break();
        m_cr = Cr::none;
        return;
    }
    m_line.end(m_cr == Cr::waiting ? "\r\n" : "\n", sink);
    m_cr = Cr::none;
    m_line_started = false;
}

void Terminal::start_sequence(State state, char c) {
    m_state = state;
    m_sequence.assign(1, c);
    m_sequence_chars = 1;
    m_osc = false;
    m_csi_unusual = false;
    m_csi_intermediate = false;
    m_line_started = true;
}

void Terminal::add_to_sequence(State state, std::string_view c) {
    m_state = state;
    m_sequence.append(c);
    ++m_sequence_chars;
}

void Terminal::break_off(TextLineSink& sink) {
    m_state = State::ground;
    show(m_sequence, sink);
    m_sequence.clear();
    m_sequence_chars = 0;
}

const char* Terminal::in_sequence(const char* p, const char* end, TextLineSink& sink) {
    const auto b = static_cast<unsigned char>(*p);
    const std::size_t n = std::min<std::size_t>(utf8::length(b), end - p);
    const std::string_view c(p, n);

    enum class Step { add, finish, broken } step = Step::broken;
    State next = m_state;
    switch (m_state) {
    case State::escape:
        if (b == '[') {
            step = Step::add;
            next = State::csi;
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
            step = Step::add;
            next = State::string;
            m_osc = b == ']';
        } else if (in_range(b, 0x20, 0x2F)) {
            step = Step::add;
            next = State::escape_intermediate;
        } else if (in_range(b, 0x30, 0x7E)) {
            step = Step::finish;
        }
        break;
    case State::escape_intermediate:
        if (in_range(b, 0x20, 0x2F))
            step = Step::add;
        else if (in_range(b, 0x30, 0x7E))
            step = Step::finish;
        break;
    case State::csi:
        if (in_range(b, 0x30, 0x3F) && !m_csi_intermediate) {
            step = Step::add;
            m_csi_unusual = m_csi_unusual || b >= 0x3C; // < = > ?: private parameters
        } else if (in_range(b, 0x20, 0x2F)) {
            step = Step::add;
            m_csi_intermediate = m_csi_unusual = true;
        } else if (in_range(b, 0x40, 0x7E)) {
            step = Step::finish;
        }
        break;
    case State::string: {
        const bool c1 =
            b == 0xC2 && n == 2 && in_range(static_cast<unsigned char>(p[1]), 0x80, 0x9F);
        if (b == bel && m_osc) {
            step = Step::finish;
        } else if (b == esc) {
            step = Step::add;
            next = State::string_escape;
        } else if (in_range(b, 0x20, 0x7E) || (b >= 0x80 && !c1)) {
            step = Step::add;
        }
        break;
    }
    case State::string_escape:
        if (b == '\\') {
            step = Step::finish;
            break;
        }
        // The ESC ends the string without finishing it, and may start a sequence of its own.
        m_sequence.pop_back();
        --m_sequence_chars;
        break_off(sink);
        start_sequence(State::escape, esc);
        return p;
    case State::ground:
        break;
    }

    const bool string = next == State::string || next == State::string_escape;
    if (step != Step::broken && m_sequence_chars >= (string ? max_string : max_sequence))
        step = Step::broken;
    switch (step) {
    case Step::add:
        add_to_sequence(next, c);
        return p + n;
    case Step::finish:
        if (m_state == State::csi)
            finish_csi(static_cast<char>(b));
        m_state = State::ground;
        m_sequence.clear();
        m_sequence_chars = 0;
        return p + n;
    case Step::broken:
        break;
    }
    // The character that broke it off is read again, as the text or control it is.
    break_off(sink);
    return p;
}

void Terminal::finish_csi(char final) {
    if (m_csi_unusual)
        return;
    const std::string_view params = std::string_view(m_sequence).substr(2);
    const std::size_t n = std::max<std::size_t>(first_param(params), 1);
    switch (final) {
    case 'm':
        apply_sgr(params, m_attrs);
        return;
    case 'D':
        before_edit();
        m_line.left(n);
        return;
    case 'C':
        before_edit();
        m_line.right(n);
        return;
    case 'G':
        before_edit();
        m_line.to_column(n - 1);
        return;
    case 'K': {
        constexpr TextLineEditor::Erase modes[] = {TextLineEditor::Erase::to_end,
                                                   TextLineEditor::Erase::to_start,
                                                   TextLineEditor::Erase::all};
        const std::size_t mode = first_param(params);
        if (mode >= std::size(modes))
            return;
        before_edit();
        m_line.erase(modes[mode]);
        return;
    }
    default:
        return;
    }
}

} // namespace vantle
