// SPDX-License-Identifier: GPL-3.0-or-later
// What the console sent, shown among whatever the device may print: the input is a script of the
// device's pieces, pieces sent, quiets and ports opened, run in each way of showing. Every run
// must read the device's text as one without anything sent reads it; keep every byte of the
// device's and every piece sent, in order; show what was sent whole, in its own look (its rows'
// dumps in hex); keep each line's looks over its text; come to the same lines with the device's
// pieces fed a byte at a time; and, shown another way, hold what a run that way holds, and back.

#include "fuzz_check.hpp"
#include "support/line_collector.hpp"
#include "support/line_state.hpp"
#include "text/console_text.hpp"
#include "text/hex_dump.hpp"
#include "text/sent_text.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantle::ConsoleText;
using vantle::ShowMode;

enum class Op { device, sent, quiet, restart };

struct Step {
    Op op;
    std::string bytes;
};

// What is sent is made of what the console sends: text, every kind of line end, controls, an
// ESC that would start a sequence, UTF-8 and bytes that are not.
const std::string_view sent_alphabet[] = {"a",    "b",  " ",    "\r",   "\n",  "\r\n",
                                          "\x1b", "[",  "A",    "m",    "\t",  "\x03",
                                          "\x7f", "\0", "\xc3", "\xa9", "\xff"};

std::vector<Step> script_of(std::span<const std::uint8_t> data) {
    std::vector<Step> steps;
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < data.size() ? data[at++] : 0; };
    while (at < data.size()) {
        const std::uint8_t op = next();
        Step step{Op::device, {}};
        switch (op % 8) {
        case 4:
        case 5: {
            step.op = Op::sent;
            for (std::size_t n = next() % 8 + 1; n > 0 && at < data.size(); --n) {
                const std::string_view c = sent_alphabet[next() % std::size(sent_alphabet)];
                step.bytes.append(c.empty() ? std::string_view("\0", 1) : c);
            }
            break;
        }
        case 6:
            step.op = Op::quiet;
            break;
        case 7:
            step.op = Op::restart;
            break;
        default:
            for (std::size_t n = next() % 32 + 1; n > 0 && at < data.size(); --n)
                step.bytes.push_back(static_cast<char>(next()));
            break;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::span<const std::uint8_t> span_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Runs the script; returns the text read. Without `with_sent`, nothing is sent.
std::string run(ConsoleText& text, const std::vector<Step>& steps, bool with_sent, bool bytewise) {
    std::string read;
    for (const Step& step : steps) {
        switch (step.op) {
        case Op::device:
            for (std::size_t i = 0; i < step.bytes.size(); i += bytewise ? 1 : step.bytes.size()) {
                text.feed(span_of(std::string_view(step.bytes).substr(i, bytewise ? 1 : 1u << 20)),
                          0);
                read += text.text_read();
            }
            break;
        case Op::sent:
            if (with_sent) {
                text.show_sent(span_of(step.bytes), 0);
                FUZZ_CHECK(text.text_read().empty());
            }
            break;
        case Op::quiet:
            text.flush();
            read += text.text_read();
            break;
        case Op::restart:
            text.restart();
            read += text.text_read();
            break;
        }
    }
    return read;
}

// All the lines are and keep, the pieces sent among their bytes too.
struct State {
    std::vector<vantle::test::LineState> lines;
    std::vector<std::string> sent;
    bool operator==(const State&) const = default;
};

State state_of(const vantle::ConsoleLines& lines) {
    State out{vantle::test::state_of(lines), {}};
    for (std::uint64_t n = lines.first_line(); n <= lines.end().line; ++n)
        for (const vantle::Arrivals::Sent& piece : lines.sent(n))
            out.sent.push_back(std::to_string(n) + ":" + std::to_string(piece.at) + "/" +
                               std::to_string(piece.quiet_before) + ":" + piece.bytes);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool cr_moves = data[0] & 1;
    const std::vector<Step> steps = script_of(std::span(data + 1, size - 1));

    std::string device, sent, shown, dumped;
    for (const Step& step : steps) {
        if (step.op == Op::device)
            device += step.bytes;
        if (step.op != Op::sent)
            continue;
        sent += step.bytes;
        for (std::string_view rest = step.bytes; !rest.empty();) {
            const std::string_view piece = vantle::sent_text::first_piece(rest);
            rest.remove_prefix(piece.size());
            std::string text;
            vantle::sent_text::shown(piece, text);
            shown += text;
            dumped += vantle::hex_dump::rows_of(piece);
        }
    }
    // Restarts and clears aside, nothing goes: the script is far within the limits.
    ConsoleText alone;
    alone.set_carriage_return_moves(cr_moves);
    const std::string read_alone = run(alone, steps, false, false);

    constexpr ShowMode modes[] = {ShowMode::terminal, ShowMode::control_codes, ShowMode::hex};
    State states[3];
    for (int m = 0; m < 3; ++m) {
        ConsoleText text;
        text.set_mode(modes[m]);
        text.set_carriage_return_moves(cr_moves);
        FUZZ_CHECK(run(text, steps, true, false) == read_alone);
        const vantle::ConsoleLines& lines = text.lines();
        std::string raw, pieces, looks;
        for (std::uint64_t n = lines.first_line(); n <= lines.end().line; ++n) {
            raw += lines.raw(n);
            for (const vantle::Arrivals::Sent& piece : lines.sent(n))
                pieces += piece.bytes;
            const std::string_view line = lines.line_text(n);
            FUZZ_CHECK(lines.line_runs(n).empty() ||
                       vantle::test::runs_cover(lines.line_runs(n), line.size()));
            for (const vantle::AttrRun& run : lines.line_runs(n))
                if (run.attrs.has(vantle::Attributes::sent))
                    looks += line.substr(run.start, run.length);
        }
        FUZZ_CHECK(raw == device);
        FUZZ_CHECK(pieces == sent);
        FUZZ_CHECK(looks == (modes[m] == ShowMode::hex ? dumped : shown));
        states[m] = state_of(lines);

        ConsoleText bytewise;
        bytewise.set_mode(modes[m]);
        bytewise.set_carriage_return_moves(cr_moves);
        FUZZ_CHECK(run(bytewise, steps, true, true) == read_alone);
        FUZZ_CHECK(state_of(bytewise.lines()) == states[m]);
    }
    for (int m = 0; m < 3; ++m) {
        for (int other = 0; other < 3; ++other) {
            if (other == m)
                continue;
            ConsoleText text;
            text.set_mode(modes[m]);
            text.set_carriage_return_moves(cr_moves);
            run(text, steps, true, false);
            text.set_mode(modes[other]);
            FUZZ_CHECK(state_of(text.lines()) == states[other]);
            text.set_mode(modes[m]);
            FUZZ_CHECK(state_of(text.lines()) == states[m]);
        }
    }
    return 0;
}
