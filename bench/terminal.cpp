// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the terminal alone reads what a device floods the console with, in reads of 4 KiB as
// a pty gives them, into a sink that only counts: plain lines, coloured log lines, escape soup,
// each with "carriage return returns to line start" off and on. Then each flood through the
// whole of the scrollback's way in, decoding, terminal and lines, without a window, as the
// window's scrollback takes it when shown as a terminal shows it. Last, the edits of a long line
// (a backspace and a character, over and over, after 100 KB of text) through that way in.
//
//   bench_terminal [MB per flood, default 200] [KB of edits, default 4000] [flood]
//
// With a flood's name, only that flood through the terminal alone, for a profile of it.
#include "text/terminal.hpp"

#include "bench_util.hpp"
#include "terminal_floods.hpp"
#include "text/console_text.hpp"
#include "text/utf8.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vantle;

namespace {

class CountingSink : public TextLineSink {
public:
    std::size_t bytes = 0;
    std::size_t lines = 0;
    std::size_t runs = 0;
    void append(std::string_view utf8, const Attributes&) override {
        bytes += utf8.size();
        ++runs;
    }
    void replace_tail(std::size_t drop, std::string_view utf8,
                      std::span<const AttrRun> tail_runs) override {
        bytes += utf8.size() - drop;
        runs += tail_runs.size();
    }
    void end_line(std::string_view) override { ++lines; }
    void join_break() override {}
};

// Seconds to read `total` bytes of `pattern`, repeated, in reads of about 4 KiB cut between
// characters.
double flood(const std::string& pattern, std::size_t total, bool cr_moves, CountingSink& sink) {
    std::string chunk;
    while (chunk.size() < 256 * 1024)
        chunk += pattern;
    Terminal terminal;
    terminal.set_carriage_return_moves(cr_moves);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < total;) {
        for (std::size_t at = 0; at < chunk.size() && done < total;) {
            std::size_t n = std::min<std::size_t>(4096, chunk.size() - at);
            while (at + n < chunk.size() && utf8::is_continuation(chunk[at + n]))
                ++n;
            terminal.feed(std::string_view(chunk).substr(at, n), sink);
            at += n;
            done += n;
        }
    }
    terminal.flush(sink);
    return bench::seconds_since(start);
}

// Seconds to take `total` bytes of `pattern`, repeated, into the scrollback, in reads of 4 KiB
// cut anywhere, as a pty cuts them.
double scrollback_flood(const std::string& pattern, std::size_t total) {
    std::string chunk;
    while (chunk.size() < 256 * 1024)
        chunk += pattern;
    ConsoleText console;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < total;) {
        for (std::size_t at = 0; at < chunk.size() && done < total;) {
            const std::size_t n = std::min<std::size_t>(4096, chunk.size() - at);
            console.feed({reinterpret_cast<const std::uint8_t*>(chunk.data() + at), n}, 0);
            at += n;
            done += n;
        }
    }
    console.flush();
    return bench::seconds_since(start);
}

// Seconds for `total` bytes of edits at the end of a line of `text`, in reads of 4 KiB.
double edits(const std::string& text, const std::string& edit, std::size_t total) {
    ConsoleText console;
    const auto feed = [&](std::string_view bytes) {
        console.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 0);
    };
    for (std::size_t at = 0; at < text.size(); at += 4096)
        feed(std::string_view(text).substr(at, 4096));
    std::string chunk;
    while (chunk.size() < 4096)
        chunk += edit;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t done = 0; done < total; done += chunk.size())
        feed(chunk);
    return bench::seconds_since(start);
}

} // namespace

int main(int argc, char* argv[]) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::size_t edit_kb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4000;
    const std::string_view only = argc > 3 ? argv[3] : "";
    const std::size_t total = megabytes * 1000 * 1000;
    std::printf("terminal alone, %zu MB each, reads of 4 KiB\n", megabytes);
    for (const auto& [name, pattern] : {std::pair{"80-column lines", bench::plain_lines()},
                                        std::pair{"coloured lines", bench::coloured_lines()},
                                        std::pair{"escape soup", bench::escape_soup(1 << 20)}}) {
        if (!only.empty() && only != name)
            continue;
        for (const bool cr_moves : {false, true}) {
            CountingSink sink;
            const double took = flood(pattern, total, cr_moves, sink);
            std::printf("  %-16s CR %-6s %8.1f MB/s  (%zu lines, %.1f runs a line)\n", name,
                        cr_moves ? "moves" : "ends", total / took / 1e6, sink.lines,
                        sink.lines ? static_cast<double>(sink.runs) / sink.lines : 0.0);
        }
    }
    if (!only.empty())
        return 0;
    std::printf("scrollback, %zu MB each, reads of 4 KiB\n", megabytes);
    for (const auto& [name, pattern] : {std::pair{"80-column lines", bench::plain_lines()},
                                        std::pair{"coloured lines", bench::coloured_lines()},
                                        std::pair{"256-colour lines", bench::palette_lines()},
                                        std::pair{"random bytes", bench::noise()},
                                        std::pair{"escape soup", bench::escape_soup(1 << 20)}})
        std::printf("  %-16s %8.1f MB/s\n", name, total / scrollback_flood(pattern, total) / 1e6);
    const std::size_t edit_bytes = edit_kb * 1000 / 4096 * 4096 + 4096;
    const double took = edits(bench::edited_line_text(), bench::edits_at_the_end(), edit_bytes);
    std::printf("scrollback, %zu KB of \"\\bx\" after a line of 100 KB, reads of 4 KiB: %.2f MB/s, "
                "%.2f us an edit\n",
                edit_bytes / 1000, edit_bytes / took / 1e6, took * 1e6 / (edit_bytes / 2.0));
    return 0;
}
