// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/console_text.hpp"

#include "protocol/byte_scan.hpp"
#include "text/release_capacity.hpp"
#include "text/sent_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantle {

namespace {

// The kinds of byte that matter on the way in.
enum Kind : std::uint8_t {
    zero = 1, // dropped by the decoding
    edit = 2, // BS or ESC: the terminal does more than write it
    high = 4, // 0x80 and above: decoded into something else, or held for what follows
    cr = 8,   // ends a line, or moves to its start
    lf = 16,  // ends a line
};

constexpr std::array<std::uint8_t, 256> kinds = [] {
    std::array<std::uint8_t, 256> table{};
    table[0] = zero;
    table['\b'] = table['\x1b'] = edit;
    table['\r'] = cr;
    table['\n'] = lf;
    for (int b = 0x80; b < 0x100; ++b)
        table[b] = high;
    return table;
}();

std::uint8_t kind_of(char c) {
    return kinds[static_cast<unsigned char>(c)];
}

// Whether bytes of these kinds show as themselves, at the end of the line, in `mode`.
bool shown_as_they_are(std::uint8_t found, ShowMode mode, bool cr_moves) {
    if (mode == ShowMode::hex)
        return false;
    if (mode == ShowMode::control_codes)
        return (found & (zero | high)) == 0;
    return (found & (zero | edit | high)) == 0 && !(cr_moves && (found & cr));
}

} // namespace

// Cuts `bytes` after each CR and LF, each piece with the kinds of byte it holds, in one pass
// (sixteen bytes at a time where the processor compares so many at once, the rest one at a time);
// returns the kinds of them all.
std::uint8_t ConsoleText::cut_at_line_ends(std::string_view bytes, std::vector<Piece>& pieces) {
    pieces.clear();
    std::uint8_t all = 0;
    std::uint8_t found = 0;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    const char* start = p;
    const auto end_piece = [&](const char* last) {
        pieces.push_back({static_cast<std::size_t>(last + 1 - start), found});
        all |= found;
        found = 0;
        start = last + 1;
    };
#if defined(__SSE2__)
    // Each kind as a mask of the sixteen bytes; a piece takes the kinds of its bytes among them.
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed, so that the bytes from 0x80 on are below a space too: text alone is passed.
        if (_mm_movemask_epi8(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20))) == 0)
            continue;
        const auto mask_of = [&](char c) {
            return static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
        };
        const unsigned high_mask = static_cast<unsigned>(_mm_movemask_epi8(block));
        const unsigned zero_mask = mask_of('\0');
        const unsigned edit_mask = mask_of('\b') | mask_of('\x1b');
        const unsigned cr_mask = mask_of('\r');
        const unsigned lf_mask = mask_of('\n');
        const auto kinds_in = [&](unsigned bits) {
            return static_cast<std::uint8_t>((zero_mask & bits ? zero : 0) |
                                             (edit_mask & bits ? edit : 0) |
                                             (high_mask & bits ? high : 0) |
                                             (cr_mask & bits ? cr : 0) | (lf_mask & bits ? lf : 0));
        };
        unsigned rest = 0xFFFF;
        for (unsigned breaks = cr_mask | lf_mask; breaks != 0; breaks &= breaks - 1) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(breaks));
            const unsigned upto = rest & ((2u << at) - 1);
            found |= kinds_in(upto);
            end_piece(p + at);
            rest &= ~upto;
        }
        found |= kinds_in(rest);
    }
#endif
    while (p < end) {
        p = byte_scan::skip_words<0x20, true>(p, end);
        const char* stop = p + std::min<std::ptrdiff_t>(8, end - p);
        for (; p < stop; ++p) {
            const std::uint8_t kind = kind_of(*p);
            found |= kind;
            if (kind & (cr | lf))
                end_piece(p);
        }
    }
    if (start < end)
        pieces.push_back({static_cast<std::size_t>(end - start), found});
    return all | found;
}

void ConsoleText::ControlCodes::end_line(std::string_view breaks) {
    // A CR that waited, shown as a character, is part of the line break after all when the LF
    // comes straight after it.
    const std::uint64_t last = m_lines.end().line;
    const bool crlf = held == '\n' && m_lines.line_text(last).ends_with('\r');
    const char* shown = crlf ? "\r\n" : held == '\r' ? "\r" : "\n";
    held = 0;
    m_lines.end_line(shown, breaks, crlf);
}

void ConsoleText::ControlCodes::join_break() {
    held = 0;
    if (m_lines.line_text(m_lines.end().line).empty())
        m_lines.join_break();
    else
        m_lines.join_break_as_text();
}

// What comes next arrives at `time_ms`, in the looks in force; a line it starts starts in the
// cursor's column, where a move came before the first of its bytes and after the line break (CR,
// a move, LF), and in its first column otherwise.
void ConsoleText::arriving(std::int64_t time_ms) {
    const TextLineEditor& line = m_terminal.line();
    m_lines.set_arrival(time_ms, m_terminal.attributes(), line.editing() ? line.cursor() : 0);
}

void ConsoleText::feed(std::span<const std::uint8_t> bytes, std::int64_t time_ms) {
    m_text_read.clear();
    m_after_sent_line_end = false;
    m_time = time_ms;
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    m_terminal.set_text_out(&m_text_read);
    const std::uint8_t found = cut_at_line_ends(raw, m_pieces);
    const std::uint64_t last = m_lines.end().line;
    if (m_mode != ShowMode::hex &&
        shown_as_they_are(found, ShowMode::terminal, carriage_return_moves()) &&
        m_lines.raw_shown(last) && m_terminal.appends_plainly() && !m_decoder.holding()) {
        // Plain text, in either way of showing: the lines it makes show what arrived for them.
        arriving(m_time);
        if (m_mode == ShowMode::terminal)
            m_terminal.feed(raw, m_lines);
        else
            m_terminal.feed(raw, m_no_looks);
    } else if ((found & (zero | high)) == 0 && !m_decoder.holding()) {
        // ASCII without zero bytes decodes to itself.
        for (const Piece& piece : m_pieces) {
            const std::string_view bytes_of_piece = raw.substr(0, piece.size);
            feed_piece(bytes_of_piece, piece.kinds, bytes_of_piece);
            raw.remove_prefix(piece.size);
        }
    } else {
        // Decoded once; the decoding keeps every CR and LF, in order, so a piece of the bytes
        // that ends with a CR or an LF has its text end at the first one of the rest, and the
        // other piece, the last, has the rest.
        m_decoder.decode(bytes, m_decoded);
        std::string_view text = m_decoded;
        for (const Piece& piece : m_pieces) {
            const char last = raw[piece.size - 1];
            const std::size_t end =
                last == '\r' || last == '\n' ? text.find(last) : std::string_view::npos;
            const std::size_t t = end == std::string_view::npos ? text.size() : end + 1;
            feed_piece(raw.substr(0, piece.size), piece.kinds, text.substr(0, t));
            raw.remove_prefix(piece.size);
            text.remove_prefix(t);
        }
    }
    m_terminal.set_text_out(nullptr);
    m_lines.trim();
}

// Bytes that end, if they end a line at all, with its CR or LF, and their decoded text.
void ConsoleText::feed_piece(std::string_view bytes, std::uint8_t found, std::string_view text) {
    arriving(m_time);
    if (m_terminal.holding())
        m_lines.carry_in(m_terminal.pending());
    // In the terminal's way, only what it writes at the line's end shows as it came: a sequence
    // may go on past a line end and take the bytes after it. An LF that joins the CR before it
    // shows as the line break of the line that CR ended.
    const bool joins = bytes == "\n" && m_terminal.lf_joins();
    m_lines.arrive(bytes,
                   shown_as_they_are(found, m_mode, carriage_return_moves()) &&
                       (m_mode != ShowMode::terminal || m_terminal.appends_plainly() || joins));
    if (m_mode == ShowMode::terminal)
        m_terminal.feed(text, m_lines);
    else if (m_mode == ShowMode::control_codes)
        read_control_codes(text);
    else
        m_terminal.feed(text, m_dump);
}

// Every character goes into the line as it came; the terminal, reading them too, says where the
// lines end.
void ConsoleText::read_control_codes(std::string_view text) {
    std::string_view shown = text;
    char held = 0;
    if (!shown.empty() &&
        (shown.back() == '\n' || (shown.back() == '\r' && !carriage_return_moves()))) {
        held = shown.back();
        shown.remove_suffix(1);
    }
    m_lines.append(shown, Attributes{});
    m_control_codes.held = held;
    m_terminal.feed(text, m_control_codes);
    if (m_control_codes.held) {
        m_lines.append(std::string_view(&held, 1), Attributes{});
        m_control_codes.held = 0;
    }
}

void ConsoleText::show_sent(std::span<const std::uint8_t> bytes, std::int64_t time_ms) {
    m_text_read.clear();
    std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!rest.empty()) {
        const std::string_view piece = sent_text::first_piece(rest);
        rest.remove_prefix(piece.size());
        const bool line_end = sent_text::ends_line(piece);
        sent_text::shown(piece, m_sent);
        // Every way of showing sets the terminal's line aside alike, so that shown another way
        // the line is the same.
        if (m_mode == ShowMode::terminal)
            m_terminal.interpose(m_sent, line_end, m_lines);
        else if (m_mode == ShowMode::control_codes)
            m_terminal.interpose(m_sent, line_end, m_control_codes);
        else
            m_terminal.interpose(m_sent, line_end, m_dump);
        // A line it starts has its time, and the device's looks in force when it started.
        arriving(time_ms);
        m_lines.add_sent(piece, m_sent);
        if (line_end)
            m_lines.end_sent_line(m_decoder.held_bytes(), m_terminal.pending());
        m_after_sent_line_end = line_end && !m_decoder.holding();
    }
    m_lines.trim();
}

void ConsoleText::flush() {
    m_text_read.clear();
    if (!holding())
        return;
    m_after_sent_line_end = false;
    // What shows now may start a line: in the looks in force now.
    arriving(m_time);
    m_lines.carry_in(m_terminal.pending());
    m_lines.went_quiet();
    m_terminal.set_text_out(&m_text_read);
    const std::string held = m_decoder.flush();
    if (m_mode == ShowMode::terminal) {
        m_terminal.feed(held, m_lines);
        m_terminal.flush(m_lines);
    } else if (m_mode == ShowMode::control_codes) {
        m_lines.append(held, Attributes{});
        m_terminal.feed(held, m_control_codes);
        m_terminal.flush(m_control_codes);
    } else {
        m_terminal.feed(held, m_dump);
        m_terminal.flush(m_dump);
    }
    m_terminal.set_text_out(nullptr);
    m_lines.trim();
}

void ConsoleText::restart() {
    // What waits shows first, as it would once the old stream had been quiet a while.
    flush();
    // A line it ends with nothing of the device's in it starts in what is in force now, however
    // the bytes before it came in pieces.
    arriving(m_time);
    // What the new stream prints starts a line of its own, after the old prompt, and so does
    // its line in the record.
    if (m_terminal.line_started())
        m_text_read.push_back('\n');
    // The line shown ends too, unless a line end that was sent ended it already; and so does one
    // that holds what was sent alone.
    const bool sent_on_it = !m_lines.sent(m_lines.end().line).empty();
    if ((m_terminal.line_started() || sent_on_it) && !m_after_sent_line_end) {
        m_lines.end_line("\n", "");
    } else {
        // Nothing of it showed (zero bytes, or the end of a sequence begun on a line before it,
        // at most): as a terminal shows it, it starts after them, in the new stream's looks.
        m_lines.start_afresh();
    }
    m_terminal.reset();
    m_decoder = TextDecoder();
    m_lines.trim();
}

void ConsoleText::clear() {
    m_after_sent_line_end = false;
    m_lines.clear();
    m_terminal.reset();
    m_decoder = TextDecoder();
    release_scratch();
}

void ConsoleText::set_mode(ShowMode mode) {
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_lines.set_dump(mode == ShowMode::hex);
    const std::uint64_t last = m_lines.end().line;
    for (std::uint64_t n = m_lines.first_line(); n <= last; ++n) {
        if (n == last && mode == ShowMode::terminal && m_lines.raw_cut(n) &&
            m_lines.sent(n).empty()) {
            // Its first bytes are gone, but the terminal still holds the line.
            m_shown.text = m_terminal.line().shown_text();
            m_shown.runs = m_terminal.line().runs();
            m_shown.breaks.clear();
        } else {
            m_renderer.render(m_lines, n, mode, m_shown);
        }
        m_lines.reshow(n, m_shown.text, m_shown.runs, m_shown.breaks, mode == ShowMode::hex);
    }
    m_lines.trim();
    release_scratch();
}

void ConsoleText::release_scratch() {
    // What showing the longest line took, megabytes for a line alone over the limit, is not kept
    // for a switch that may never come again.
    release(m_shown);
    release(m_pieces);
    release(m_renderer);
}

} // namespace vantle
