// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/terminal.hpp"

#include "protocol/byte_scan.hpp"
#include "text/sgr.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantle {
namespace {

constexpr char esc = '\x1b';
constexpr char bs = '\b';
constexpr char bel = '\a';
constexpr char can = '\x18';
constexpr char sub = '\x1a';

constexpr std::array<bool, 256> special_bytes = [] {
    std::array<bool, 256> table{};
    for (const char c : {esc, bs, '\r', '\n'})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool special(char c) {
    return special_bytes[static_cast<unsigned char>(c)];
}

// The end of the text that needs nothing but writing: no ESC, BS, CR or LF.
const char* plain_run(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen at a time, which also finds the end of a run of a few characters, most of them
    // among sequences, without a branch a byte.
    const __m128i escs = _mm_set1_epi8(esc);
    const __m128i bss = _mm_set1_epi8(bs);
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, escs), _mm_cmpeq_epi8(v, bss)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)));
        if (const int mask = _mm_movemask_epi8(hits))
            return p + std::countr_zero(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (;;) {
        // Only a C0 control can be special; a tab or another control among the next eight is
        // text too.
        p = byte_scan::skip_words<0x20, false>(p, end);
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

// What the character after an ESC makes of the sequence, found at once.
enum class AfterEsc : std::uint8_t { other, csi, osc, string, intermediate, final };

constexpr std::array<AfterEsc, 256> after_esc = [] {
    std::array<AfterEsc, 256> table{};
    for (int c = 0x20; c <= 0x2F; ++c)
        table[static_cast<std::size_t>(c)] = AfterEsc::intermediate;
    for (int c = 0x30; c <= 0x7E; ++c)
        table[static_cast<std::size_t>(c)] = AfterEsc::final;
    table['['] = AfterEsc::csi;
    table[']'] = AfterEsc::osc;
    for (const char c : {'P', 'X', '^', '_'})
        table[static_cast<unsigned char>(c)] = AfterEsc::string;
    return table;
}();

// The parameters of a CSI sequence one by one, each 0 when it is empty.
template <typename Each> void each_param(std::string_view params, Each each) {
    std::uint32_t value = 0;
    for (const char c : params) {
        if (c >= '0' && c <= '9') {
            value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'),
                                            1'000'000);
        } else if (c == ';') {
            each(value);
            value = 0;
        }
    }
    each(value);
}

std::size_t first_param(std::string_view params) {
    std::size_t first = 0;
    bool seen = false;
    each_param(params, [&](std::uint32_t value) {
        if (!seen)
            first = value;
        seen = true;
    });
    return first;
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

void Terminal::interpose(std::string_view text, bool line_ended, TextLineSink& sink) {
    m_line.emit(sink);
    if (line_ended)
        m_line.clear();
    else
        m_line.set_aside(text);
    if (m_cr == Cr::ended)
        m_cr = Cr::ended_apart;
}

void Terminal::reset() {
    m_line.clear();
    m_attrs = Attributes{};
    m_modes = DeviceModes{};
    m_cr = Cr::none;
    m_line_started = false;
    to_ground();
}

const char* Terminal::ground(const char* p, const char* end, TextLineSink& sink) {
    while (p < end) {
        const char* text_end = plain_run(p, end);
        if (text_end != p) {
            show(std::string_view(p, static_cast<std::size_t>(text_end - p)), sink);
            p = text_end;
            if (p == end)
                break;
        }
        if (*p != esc) {
            control(*p, sink);
            ++p;
            continue;
        }
        const char* after = whole_sequence(p, end);
        if (!after) {
            start_sequence(sink);
            return p + 1;
        }
        p = after;
    }
    return p;
}

// Most sequences come whole in one piece and hold nothing but what their kind allows: those are
// read here at once, to the same effect as a character at a time.
const char* Terminal::whole_sequence(const char* p, const char* end) {
    const auto is = [](const char* q, unsigned char lo, unsigned char hi) {
        return in_range(static_cast<unsigned char>(*q), lo, hi);
    };
    const char* q = p + 1;
    if (q == end)
        return nullptr;
    const char* limit = p + std::min<std::ptrdiff_t>(end - p, max_sequence);
    switch (after_esc[static_cast<unsigned char>(*q)]) {
    case AfterEsc::csi: {
        ++q;
        char marker = 0;
        if (q < limit && is(q, 0x3C, 0x3F))
            marker = *q++; // a private marker, at the start only
        const char* params_start = q;
        CsiParams params;
        while (q < limit && is(q, 0x30, 0x3B))
            params.take(*q++);
        const char* params_end = q;
        while (q < limit && is(q, 0x20, 0x2F))
            ++q;
        if (q == limit || !is(q, 0x40, 0x7E))
            return nullptr;
        m_line_started = true;
        if (q == params_end) { // with intermediates it has no effect
            const std::string_view text(params_start,
                                        static_cast<std::size_t>(params_end - params_start));
            carry_out_csi(marker, text, params, *q);
        }
        return q + 1;
    }
    case AfterEsc::osc:
    case AfterEsc::string: {
        // A string of printable ASCII, ended by BEL (OSC alone) or ESC \.
        const bool osc = *q == ']';
        limit = p + std::min<std::ptrdiff_t>(end - p, max_string);
        ++q;
        while (q < limit && is(q, 0x20, 0x7E))
            ++q;
        if (q < limit && *q == bel && osc)
            q += 1;
        else if (q + 1 < limit && *q == esc && q[1] == '\\')
            q += 2;
        else
            return nullptr;
        m_line_started = true;
        return q;
    }
    case AfterEsc::final:
        m_line_started = true; // ESC and one character: no effect
        return q + 1;
    case AfterEsc::intermediate:
        // ESC, intermediates, and a final character: no effect.
        while (q < limit && is(q, 0x20, 0x2F))
            ++q;
        if (q == limit || !is(q, 0x30, 0x7E))
            return nullptr;
        m_line_started = true;
        return q + 1;
    case AfterEsc::other:
        break;
    }
    return nullptr;
}

void Terminal::control(char c, TextLineSink& sink) {
    switch (c) {
    case bs:
        if (m_text_out)
            m_text_out->push_back(c);
        before_edit();
        m_line.left(1);
        break;
    case '\r':
        carriage_return(sink);
        break;
    case '\n':
        line_feed(sink);
        break;
    default:
        // The other controls have no effect of their own: they show, as a tab does or as a box.
        show(std::string_view(&c, 1), sink);
        break;
    }
}

void Terminal::show(std::string_view utf8, TextLineSink& sink) {
    if (m_cr == Cr::waiting)
        moved_to_line_start();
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
        moved_to_line_start();
        m_cr = Cr::none;
    }
    m_line_started = true;
}

// The CR that waited did not end the line: it moved to its start, and stays in the text read.
void Terminal::moved_to_line_start() {
    m_line.to_column(0);
    if (m_text_out)
        m_text_out->push_back('\r');
}

void Terminal::carriage_return(TextLineSink& sink) {
    if (m_cr == Cr::waiting)
        moved_to_line_start(); // the CR before was a lone one
    if (m_cr_moves) {
        m_cr = Cr::waiting;
        m_line_started = true;
        return;
    }
    end_line("\r", sink);
    m_cr = Cr::ended;
}

void Terminal::line_feed(TextLineSink& sink) {
    if (m_cr == Cr::ended) {
        sink.join_break();
        m_cr = Cr::none;
        return;
    }
    if (m_cr == Cr::ended_apart) {
        // For the text read, the CR LF ended one line, at the CR.
        m_line.end("\n", sink);
        m_cr = Cr::none;
        return;
    }
    end_line(m_cr == Cr::waiting ? "\r\n" : "\n", sink);
    m_cr = Cr::none;
}

void Terminal::end_line(std::string_view breaks, TextLineSink& sink) {
    m_line.end(breaks, sink);
    m_line_started = false;
    if (m_text_out)
        m_text_out->push_back('\n');
}

void Terminal::to_ground() {
    m_state = State::ground;
    m_sequence.clear();
    m_sequence_chars = 0;
    m_params.clear();
}

void Terminal::start_sequence(TextLineSink& sink) {
    to_ground();
    m_state = State::escape;
    take(std::string_view(&esc, 1), sink);
    m_osc = false;
    m_line_started = true;
}

bool Terminal::take(std::string_view c, TextLineSink& sink) {
    const bool string = m_state == State::string || m_state == State::string_escape;
    if (m_sequence_chars >= (string ? max_string : max_sequence)) {
        break_off(sink);
        return false;
    }
    if (c.size() == 1)
        m_sequence.push_back(c.front());
    else
        m_sequence.append(c);
    ++m_sequence_chars;
    return true;
}

void Terminal::break_off(TextLineSink& sink) {
    // Swapped, not moved, so that neither buffer gives up its room.
    m_shown.swap(m_sequence);
    to_ground();
    show(m_shown, sink);
}

const char* Terminal::in_sequence(const char* p, const char* end, TextLineSink& sink) {
    const auto b = static_cast<unsigned char>(*p);
    const std::size_t n = std::min<std::size_t>(utf8::length(b), end - p);
    if (m_state == State::string || m_state == State::string_escape)
        return in_string(p, end, n, sink);
    // Digits and separators of a CSI sequence's parameters, a run at a time, as far as the
    // sequence may go.
    if ((m_state == State::csi_entry || m_state == State::csi_param) && in_range(b, 0x30, 0x3B)) {
        const char* q = p;
        const auto room = static_cast<std::ptrdiff_t>(max_sequence - m_sequence_chars);
        while (q < end && q - p < room && in_range(static_cast<unsigned char>(*q), 0x30, 0x3B))
            ++q;
        if (q > p) {
            m_sequence.append(p, static_cast<std::size_t>(q - p));
            m_params.append(p, static_cast<std::size_t>(q - p));
            m_sequence_chars += static_cast<std::size_t>(q - p);
            m_state = State::csi_param;
            return q;
        }
    }
    // Anywhere in a sequence: ESC starts anew, CAN and SUB cancel, the other C0 controls are
    // carried out.
    if (b == esc) {
        to_ground();
        if (const char* after = whole_sequence(p, end))
            return after;
        start_sequence(sink);
        return p + 1;
    }
    if (b == can || b == sub) {
        to_ground();
        return p + 1;
    }
    if (b < 0x20) {
        control(*p, sink);
        return p + 1;
    }
    // A character beyond ASCII is no part of any sequence: it breaks off, and is read again as
    // the text it is.
    if (b >= 0x80) {
        break_off(sink);
        return p;
    }
    if (!take(std::string_view(p, 1), sink))
        return p;
    if (b == 0x7F)
        return p + 1; // DEL is ignored, as if it had not come
    const char c = *p;
    switch (m_state) {
    case State::escape:
        if (c == '[') {
            m_state = State::csi_entry;
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
            m_state = State::string;
            m_osc = c == ']';
        } else if (in_range(b, 0x20, 0x2F)) {
            m_state = State::escape_intermediate;
        } else {
            to_ground(); // a sequence of its own, ESC and one character: no effect
        }
        break;
    case State::escape_intermediate:
        if (!in_range(b, 0x20, 0x2F))
            to_ground();
        break;
    case State::csi_entry:
    case State::csi_param:
        if (in_range(b, 0x30, 0x3F)) {
            // A private marker (< = > ?) only at the start; after parameters it spoils them.
            if (b >= 0x3C && m_state == State::csi_param)
                m_state = State::csi_ignore;
            else
                m_state = State::csi_param;
            m_params.push_back(c);
        } else if (in_range(b, 0x20, 0x2F)) {
            m_state = State::csi_intermediate;
            m_params.push_back(c);
        } else {
            finish_csi(m_params, c);
            to_ground();
        }
        break;
    case State::csi_intermediate:
        if (in_range(b, 0x20, 0x2F)) {
            m_params.push_back(c);
        } else if (in_range(b, 0x30, 0x3F)) {
            m_state = State::csi_ignore; // a parameter after an intermediate
        } else {
            to_ground(); // none of the sequences with an intermediate is carried out
        }
        break;
    case State::csi_ignore:
        if (in_range(b, 0x40, 0x7E))
            to_ground();
        break;
    default:
        break;
    }
    return p + 1;
}

const char* Terminal::in_string(const char* p, const char* end, std::size_t n, TextLineSink& sink) {
    const auto b = static_cast<unsigned char>(*p);
    if (m_state == State::string_escape) {
        if (b == '\\') {
            // ST, the string's end, counted in its length as BEL is.
            if (!take(std::string_view(p, 1), sink))
                return p;
            to_ground();
            return p + 1;
        }
        // The ESC ends the string unfinished and starts a sequence of its own.
        start_sequence(sink);
        return p;
    }
    if (b == can || b == sub) {
        to_ground();
        return p + 1;
    }
    if (b == bel && m_osc) {
        if (!take(std::string_view(p, 1), sink))
            return p;
        to_ground();
        return p + 1;
    }
    const bool c1 = b == 0xC2 && n == 2 && in_range(static_cast<unsigned char>(p[1]), 0x80, 0x9F);
    if ((b < 0x20 && b != esc) || c1) {
        break_off(sink);
        return p;
    }
    // Printable ASCII, most of a string, a run at a time as far as the string may go.
    if (in_range(b, 0x20, 0x7E) && m_state == State::string) {
        const char* q = p;
        const char* stop =
            p + std::min<std::ptrdiff_t>(
                    end - p, static_cast<std::ptrdiff_t>(max_string - m_sequence_chars));
        while (q < stop && in_range(static_cast<unsigned char>(*q), 0x20, 0x7E))
            ++q;
        if (q > p) {
            m_sequence.append(p, static_cast<std::size_t>(q - p));
            m_sequence_chars += static_cast<std::size_t>(q - p);
            return q;
        }
    }
    if (!take(std::string_view(p, n), sink))
        return p;
    if (b == esc)
        m_state = State::string_escape;
    return p + n;
}

void Terminal::finish_csi(std::string_view params, char final) {
    char marker = 0;
    if (!params.empty() && params.front() >= 0x3C) {
        marker = params.front();
        params.remove_prefix(1);
    }
    CsiParams parsed = CsiParams::of(params);
    carry_out_csi(marker, params, parsed, final);
}

void Terminal::carry_out_csi(char marker, std::string_view text, CsiParams& params, char final) {
    // Digits either side of a ':' make one number (but in SGR).
    const auto first = [&]() -> std::size_t {
        return params.any_sub() ? first_param(text) : params.first();
    };
    const auto count = [&] { return std::max<std::uint64_t>(first(), 1); };
    switch (final) {
    case 'm':
        if (marker == 0)
            apply_sgr(params.all(), m_attrs);
        return;
    case 'h':
    case 'l':
        if (marker != '?')
            return;
        if (params.any_sub()) {
            each_param(text, [&](std::uint32_t mode) { m_modes.set(mode, final == 'h'); });
            return;
        }
        for (const CsiParam& mode : params.all())
            m_modes.set(mode.value, final == 'h');
        return;
    case 'D':
        if (marker != 0)
            return;
        before_edit();
        m_line.left(count());
        return;
    case 'C':
        if (marker != 0)
            return;
        before_edit();
        m_line.right(count());
        return;
    case 'G':
        if (marker != 0)
            return;
        before_edit();
        m_line.to_column(count() - 1);
        return;
    case 'K': {
        constexpr TextLineEditor::Erase modes[] = {TextLineEditor::Erase::to_end,
                                                   TextLineEditor::Erase::to_start,
                                                   TextLineEditor::Erase::all};
        const std::size_t mode = first();
        if (marker != 0 || mode >= std::size(modes))
            return;
        before_edit();
        m_line.erase(modes[mode], m_attrs);
        return;
    }
    default:
        return;
    }
}

} // namespace vantle
