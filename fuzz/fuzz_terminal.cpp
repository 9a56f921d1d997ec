// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal and the scrollback on whatever the device may print, with a quiet and a port
// opened where the input says. Every input is fed whole to the scrollback, in the way of showing
// its first byte picks, and must come to the lines the terminal makes of the decoded input: the
// bytes that arrived add up to the input; the lines are the terminal's own (in the terminal's
// way), every character decoded (with control codes) or the hex dump of what arrived for each
// (in hex).
//
// Then one family of checks, as the first byte picks, so that each input is checked quickly and
// the fuzzer mixes the families as it mixes the inputs:
// - fed byte by byte, the scrollback holds the same;
// - fed in pieces the input picks, the same; and switched to another way of showing at a point
//   the input picks and fed on, it holds what one fed that way throughout holds, its rows never
//   wider than the view nor across a row break of a dump;
// - fed cut at every point of a short input (one point of a long one), the same;
// - shown each other way, it holds what one fed that way holds, and back again;
// - the terminal alone, fed whole, a character at a time, in pieces and cut at every point,
//   comes to the same lines, looks, cells and cursor, before and after flush(); the sink hears
//   only calls that keep its rules and holds what the cells show; and text with no ESC, BS or CR
//   comes out as its lines, unchanged.

#include "fuzz_check.hpp"
#include "protocol/text_decoder.hpp"
#include "support/line_collector.hpp"
#include "support/line_state.hpp"
#include "text/cells.hpp"
#include "text/console_text.hpp"
#include "text/hex_dump.hpp"
#include "text/terminal.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <glib.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantle::test::Line;
using vantle::test::LineCollector;
using vantle::test::Outcome;

void check_lines(const LineCollector& sink) {
    FUZZ_CHECK(sink.broken_rules.empty());
    for (const Line& line : sink.lines) {
        FUZZ_CHECK(line.breaks == "\n" || line.breaks == "\r\n" || line.breaks == "\r");
        FUZZ_CHECK(line.text.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(vantle::test::runs_cover(line.runs, line.text.size()));
    }
    FUZZ_CHECK(sink.current.text.find_first_of("\r\n") == std::string::npos);
}

// The sink's line being written ends with what the cells within reach show.
void check_current(const vantle::Terminal& terminal, const LineCollector& sink) {
    const Line shown = vantle::test::render(terminal.line().cells());
    if (terminal.line().first_column() == 0) {
        FUZZ_CHECK(sink.current == shown);
    } else {
        const std::string& text = sink.current.text;
        FUZZ_CHECK(text.size() >= shown.text.size() &&
                   text.compare(text.size() - shown.text.size(), shown.text.size(), shown.text) ==
                       0);
    }
}

struct Run {
    Outcome fed;
    Outcome flushed;
    bool operator==(const Run&) const = default;
};

Run run(const std::vector<std::string_view>& pieces, bool cr_moves) {
    vantle::Terminal terminal;
    terminal.set_carriage_return_moves(cr_moves);
    LineCollector sink;
    // Every check costs the line's length: after every piece it would cost the square of it.
    const std::size_t check_every = pieces.size() / 16 + 1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        terminal.feed(pieces[i], sink);
        if (i % check_every == 0)
            check_current(terminal, sink);
    }
    Run out;
    out.fed = vantle::test::outcome_of(terminal, sink);
    terminal.flush(sink);
    FUZZ_CHECK(!terminal.holding());
    check_current(terminal, sink);
    check_lines(sink);
    out.flushed = vantle::test::outcome_of(terminal, sink);
    if (!out.fed.holding)
        FUZZ_CHECK(out.flushed == out.fed);
    return out;
}

// Byte offsets where characters start, and the end.
std::vector<std::size_t> boundaries(std::string_view text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); i += vantle::utf8::length(text[i]))
        out.push_back(i);
    out.push_back(text.size());
    return out;
}

std::vector<std::string_view> cut(std::string_view text, const std::vector<std::size_t>& at) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    for (const std::size_t to : at) {
        out.push_back(text.substr(from, to - from));
        from = to;
    }
    out.push_back(text.substr(from));
    return out;
}

// The lines of text that has no ESC, BS or CR: split at LF, in the default look.
void check_plain(std::string_view text, const Outcome& outcome) {
    if (text.find_first_of("\x1b\b\r") != std::string_view::npos)
        return;
    std::vector<Line> expected;
    for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(lf + 1)) {
        Line line{std::string(text.substr(0, lf)), {}, "\n"};
        vantle::test::add_run(line.runs, 0, lf, vantle::Attributes{});
        expected.push_back(line);
    }
    FUZZ_CHECK(outcome.lines == expected);
    FUZZ_CHECK(outcome.current.text == text);
}

// Where the device went quiet and where a port was opened, in bytes of the input.
struct Events {
    std::size_t quiet = 0;
    std::size_t restart = 0;
};

struct Scrollback {
    std::vector<vantle::test::LineState> lines;
    std::string read;
    bool operator==(const Scrollback&) const = default;
};

// Another way of showing from an offset of the input on.
constexpr vantle::ShowMode modes[] = {vantle::ShowMode::terminal, vantle::ShowMode::control_codes,
                                      vantle::ShowMode::hex};

struct Switch {
    std::size_t at = static_cast<std::size_t>(-1);
    vantle::ShowMode to = vantle::ShowMode::terminal;
};

// Feeds `bytes` cut after each offset of `cuts` (in order), with the events at their offsets.
Scrollback feed_scrollback(std::span<const std::uint8_t> bytes,
                           const std::vector<std::size_t>& cuts, const Events& events,
                           vantle::ShowMode mode, bool cr_moves, vantle::ConsoleText& text,
                           const Switch& change = {}) {
    text.set_mode(mode);
    text.set_carriage_return_moves(cr_moves);
    Scrollback out;
    std::vector<std::size_t> at = cuts;
    if (change.at < bytes.size())
        at.push_back(change.at);
    at.push_back(events.quiet);
    at.push_back(events.restart);
    at.push_back(bytes.size());
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::size_t from = 0;
    for (const std::size_t to : at) {
        if (to > from) {
            text.feed(bytes.subspan(from, to - from), 0);
            out.read += text.text_read();
            from = to;
        }
        if (to == events.quiet && to < bytes.size()) {
            text.flush();
            out.read += text.text_read();
        }
        if (to == events.restart && to < bytes.size()) {
            text.restart();
            out.read += text.text_read();
        }
        if (to == change.at)
            text.set_mode(change.to);
    }
    out.lines = vantle::test::state_of(text.lines());
    return out;
}

Scrollback feed_scrollback(std::span<const std::uint8_t> bytes,
                           const std::vector<std::size_t>& cuts, const Events& events,
                           vantle::ShowMode mode, bool cr_moves) {
    vantle::ConsoleText text;
    return feed_scrollback(bytes, cuts, events, mode, cr_moves, text);
}

// The decoded text and the terminal's lines, the events done as the scrollback does them.
struct Reference {
    std::string decoded; // what every character shows, as it came
    std::string read;
    std::vector<Line> lines;
    std::vector<std::size_t> afresh; // the lines a new stream ended, shown with an LF
};

Reference reference(std::span<const std::uint8_t> bytes, const Events& events, bool cr_moves) {
    Reference ref;
    vantle::TextDecoder decoder;
    vantle::Terminal terminal;
    terminal.set_carriage_return_moves(cr_moves);
    terminal.set_text_out(&ref.read);
    LineCollector sink;
    std::vector<std::size_t> at = {events.quiet, events.restart, bytes.size()};
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::size_t from = 0;
    for (const std::size_t to : at) {
        const std::string decoded = decoder.decode(bytes.subspan(from, to - from));
        ref.decoded += decoded;
        terminal.feed(decoded, sink);
        from = to;
        if (to < bytes.size() && (to == events.quiet || to == events.restart)) {
            const std::string held = decoder.flush();
            ref.decoded += held;
            terminal.feed(held, sink);
            terminal.flush(sink);
            if (to == events.restart) {
                // A new stream starts a line of its own; nothing of the device's ended the old.
                if (terminal.line_started()) {
                    sink.end_line("\n");
                    ref.afresh.push_back(sink.lines.size() - 1);
                    ref.decoded += '\n';
                    ref.read += '\n';
                }
                terminal.reset();
            }
        }
    }
    FUZZ_CHECK(sink.broken_rules.empty());
    ref.lines = sink.lines;
    ref.lines.push_back(sink.current);
    return ref;
}

// The rows at `columns` put every line back together, none wider than the view but for a
// character wider than it, none across a row break of a dump, and each after one is a head.
void check_rows(vantle::ConsoleText& text, int columns) {
    text.set_columns(columns);
    const vantle::ConsoleLines& lines = text.lines();
    const auto rows = lines.rows(0, lines.row_count() + 1);
    FUZZ_CHECK(rows.size() == lines.row_count());
    std::vector<std::string> rebuilt(lines.line_count());
    for (const vantle::ConsoleLines::Row& row : rows) {
        const std::string_view line = lines.line_text(row.line);
        std::string& again = rebuilt[row.line - lines.first_line()];
        const bool dump = lines.dump(row.line);
        // A row break between two rows of a dump belongs to neither.
        if (dump && row.begin == again.size() + 1 && line[again.size()] == '\n')
            again += '\n';
        FUZZ_CHECK(row.head == (row.begin == 0 || (dump && again.back() == '\n')));
        FUZZ_CHECK(row.begin == again.size() && row.begin <= row.end);
        const std::string_view shown = line.substr(row.begin, row.end - row.begin);
        FUZZ_CHECK(shown.find('\n') == std::string_view::npos || !dump);
        again += shown;
        int cells = 0, chars = 0;
        for (const char* p = shown.data(); p < shown.data() + shown.size();
             p = g_utf8_next_char(p), ++chars)
            cells += vantle::cell_width(g_utf8_get_char(p), cells);
        FUZZ_CHECK(cells <= columns || chars == 1);
    }
    for (std::size_t i = 0; i < rebuilt.size(); ++i)
        FUZZ_CHECK(rebuilt[i] == lines.line_text(lines.first_line() + i));
}

// The checks made of an input besides the reference ones, one family a run: which, the input's
// first byte says, so that the fuzzer mixes them as it mixes the inputs. Each is a few feeds of
// the input; all of them for every input would cost ten times as much a run.
enum class Family {
    byte_by_byte, // the scrollback fed byte by byte, in every way of showing
    pieces,       // in pieces, and switched to each other way on the way
    cuts,         // at every cut of a short input, one cut of a long one, in one way
    shown_again,  // fed whole, shown each other way and back, its rows at a width
    terminal,     // the terminal alone: a character at a time, in pieces, every cut
};
constexpr unsigned families = 5;

// Every way of showing, fed whole, holds the terminal's lines and what arrived for each.
void check_whole(std::span<const std::uint8_t> bytes, const Reference& ref, const Scrollback& whole,
                 std::size_t m) {
    {
        const vantle::ShowMode mode = modes[m];
        const bool terminal = mode == vantle::ShowMode::terminal;
        FUZZ_CHECK(whole.read == ref.read);
        FUZZ_CHECK(whole.lines.size() == ref.lines.size());
        std::string raw, shown;
        for (std::size_t i = 0; i < whole.lines.size(); ++i) {
            const vantle::test::LineState& l = whole.lines[i];
            raw += l.raw;
            shown += l.text + l.breaks;
            const bool afresh = std::count(ref.afresh.begin(), ref.afresh.end(), i) > 0;
            FUZZ_CHECK(l.device_breaks == (afresh ? "" : ref.lines[i].breaks));
            if (mode == vantle::ShowMode::hex) {
                FUZZ_CHECK(l.text == vantle::hex_dump::rows_of(l.raw));
                FUZZ_CHECK(l.breaks == (i + 1 < whole.lines.size() ? "\n" : ""));
            }
            if (!terminal) {
                FUZZ_CHECK(l.runs.empty());
                continue;
            }
            FUZZ_CHECK(l.text == ref.lines[i].text);
            FUZZ_CHECK(l.breaks == ref.lines[i].breaks);
            std::vector<vantle::AttrRun> runs = l.runs;
            if (runs.empty() && !l.text.empty())
                runs.push_back({0, static_cast<std::uint32_t>(l.text.size()), {}});
            FUZZ_CHECK(runs == ref.lines[i].runs);
        }
        FUZZ_CHECK(raw ==
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (mode == vantle::ShowMode::control_codes)
            FUZZ_CHECK(shown == ref.decoded);
    }
}

void check_scrollback(std::span<const std::uint8_t> bytes, const Events& events, bool cr_moves,
                      unsigned pattern, Family family, std::size_t exhaustive) {
    const Reference ref = reference(bytes, events, cr_moves);
    // The way of showing looked at closest is fed whole and checked against the reference; the
    // others as the family needs them.
    const std::size_t picked = pattern / families % 3;
    vantle::ConsoleText texts[3];
    Scrollback wholes[3];
    bool fed[3] = {};
    const auto whole = [&](std::size_t m) -> const Scrollback& {
        if (!fed[m]) {
            wholes[m] = feed_scrollback(bytes, {}, events, modes[m], cr_moves, texts[m]);
            check_whole(bytes, ref, wholes[m], m);
            fed[m] = true;
        }
        return wholes[m];
    };
    whole(picked);

    switch (family) {
    case Family::shown_again:
        // Shown each other way: what one fed that way holds, and back again.
        for (std::size_t m = 0; m < 3; ++m)
            whole(m);
        for (std::size_t o = 0; o < 3; ++o) {
            if (o == picked)
                continue;
            texts[picked].set_mode(modes[o]);
            FUZZ_CHECK(vantle::test::state_of(texts[picked].lines()) == wholes[o].lines);
            texts[picked].set_mode(modes[picked]);
            FUZZ_CHECK(vantle::test::state_of(texts[picked].lines()) == wholes[picked].lines);
        }
        check_rows(texts[picked], 1 + static_cast<int>(pattern % 90));
        return;
    case Family::byte_by_byte: {
        std::vector<std::size_t> every;
        for (std::size_t i = 1; i < bytes.size(); ++i)
            every.push_back(i);
        FUZZ_CHECK(feed_scrollback(bytes, every, events, modes[picked], cr_moves) ==
                   wholes[picked]);
        return;
    }
    case Family::pieces: {
        // In pieces the first byte has; and switched to another way at a point the input picks,
        // it holds what one fed that way throughout holds, and its rows keep the rules.
        std::vector<std::size_t> pieces;
        for (std::size_t i = 0, k = 0; i < bytes.size(); ++k) {
            i += 1 + (pattern >> (k % 4)) % 16;
            if (i < bytes.size())
                pieces.push_back(i);
        }
        FUZZ_CHECK(feed_scrollback(bytes, pieces, events, modes[picked], cr_moves) ==
                   wholes[picked]);
        const std::size_t o = (picked + 1 + pattern % 2) % 3;
        const Switch change{bytes.empty() ? 0 : pattern * 131 % bytes.size(), modes[o]};
        vantle::ConsoleText switched;
        FUZZ_CHECK(
            feed_scrollback(bytes, {}, events, modes[picked], cr_moves, switched, change).lines ==
            whole(o).lines);
        check_rows(switched, 1 + static_cast<int>(pattern % 90));
        return;
    }
    case Family::cuts:
        if (bytes.size() <= exhaustive) {
            for (std::size_t cut = 1; cut < bytes.size(); ++cut)
                FUZZ_CHECK(feed_scrollback(bytes, {cut}, events, modes[picked], cr_moves) ==
                           wholes[picked]);
        } else {
            const std::size_t cut = pattern * 977 % bytes.size();
            FUZZ_CHECK(feed_scrollback(bytes, {cut}, events, modes[picked], cr_moves) ==
                       wholes[picked]);
        }
        return;
    case Family::terminal:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte: the carriage return option, where the pieces are cut, the way of showing
    // looked at closest, the family of checks besides the reference ones, and how much of the
    // input is taken: all of it in a run of eight, its first 128 bytes in the others, which is
    // enough for most of what can go wrong and several times quicker.
    const bool cr_moves = data[0] & 1;
    const unsigned pattern = data[0] >> 1;
    const auto family = static_cast<Family>(pattern % families);
    if (pattern / families % 8 != 0)
        size = std::min<std::size_t>(size, 1 + 128);
    vantle::TextDecoder decoder;
    const std::string text = decoder.decode(std::span(data + 1, size - 1)) + decoder.flush();

    const std::span bytes(data + 1, size - 1);
    const Events events{data[1 % size] * bytes.size() / 256, data[2 % size] * bytes.size() / 256};
    // Every cut of a short input is tried: up to 64 bytes in a run of four, 16 in the others.
    const std::size_t exhaustive = pattern / families / 3 % 4 == 0 ? 64 : 16;
    check_scrollback(bytes, events, cr_moves, pattern, family, exhaustive);

    if (family != Family::terminal)
        return 0;
    const Run whole = run({text}, cr_moves);
    check_plain(text, whole.flushed);
    if (text.empty())
        return 0;

    const std::vector<std::size_t> chars = boundaries(text);
    const std::vector<std::size_t> inner(chars.begin() + 1, chars.end() - 1);
    FUZZ_CHECK(run(cut(text, inner), cr_moves) == whole);

    // Pieces of 1 to 16 characters, as the first byte has them.
    std::vector<std::size_t> pieces;
    for (std::size_t i = 0, k = 0; i + 1 < chars.size(); ++k) {
        i += 1 + (pattern >> (k % 4)) % 16;
        if (i + 1 < chars.size())
            pieces.push_back(chars[i]);
    }
    FUZZ_CHECK(run(cut(text, pieces), cr_moves) == whole);

    // Every cut of a short input; one the second byte picks in a long one.
    if (chars.size() <= exhaustive) {
        for (const std::size_t at : chars)
            FUZZ_CHECK(run(cut(text, {at}), cr_moves) == whole);
    } else {
        FUZZ_CHECK(run(cut(text, {chars[data[1 % size] * chars.size() / 256]}), cr_moves) == whole);
    }
    return 0;
}
