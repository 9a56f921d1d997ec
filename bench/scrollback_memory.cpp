// SPDX-License-Identifier: GPL-3.0-or-later
// What a full scrollback holds in memory: each flood fed into the scrollback alone (no window),
// in reads of 4 KiB as a pty gives them, in each way of showing. Printed: the heap in use for
// the full scrollback, its lines, characters and the bytes kept apart from the text; the most
// it held while shown each other way and back; and what is left once it is cleared. The heap is
// counted by the allocator (what is allocated, not the RSS), so the figures are the
// scrollback's own, without the window's or the allocator's slack.
//
//   bench_scrollback_memory [MB per flood, default 20]

#include "bench_util.hpp"
#include "terminal_floods.hpp"
#include "text/console_text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

using namespace vantle;

namespace {

void feed(ConsoleText& text, const std::string& pattern, std::size_t total) {
    std::string piece;
    std::size_t at = 0;
    for (std::size_t sent = 0; sent < total; sent += piece.size()) {
        piece.clear();
        const std::size_t size = std::min<std::size_t>(4096, total - sent);
        while (piece.size() < size) {
            const std::size_t take = std::min(size - piece.size(), pattern.size() - at);
            piece.append(pattern, at, take);
            at = (at + take) % pattern.size();
        }
        text.feed({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, 0);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const std::size_t total = megabytes * 1000 * 1000;
    const std::pair<const char*, ShowMode> modes[] = {{"terminal", ShowMode::terminal},
                                                      {"control-codes", ShowMode::control_codes},
                                                      {"hex", ShowMode::hex}};
    std::printf("scrollback memory, %zu MB each, in reads of 4 KiB; heap in use in KiB\n",
                megabytes);
    std::printf("  %-16s %-13s %9s %7s %9s %9s %14s %9s\n", "flood", "shown", "full", "lines",
                "chars", "apart", "other ways max", "cleared");
    for (const auto& [name, pattern] : {std::pair{"80-column lines", bench::plain_lines()},
                                        std::pair{"no line breaks", bench::endless_line()},
                                        std::pair{"random bytes", bench::noise()},
                                        std::pair{"coloured lines", bench::coloured_lines()},
                                        std::pair{"256-colour lines", bench::palette_lines()},
                                        std::pair{"escape soup", bench::escape_soup(1 << 20)}}) {
        for (const auto& [mode_name, mode] : modes) {
            const long start = bench::heap_in_use_kib();
            auto text = std::make_unique<ConsoleText>();
            text->set_mode(mode);
            feed(*text, pattern, total);
            const long full = bench::heap_in_use_kib() - start;
            const ConsoleLines& lines = text->lines();
            const std::size_t line_count = lines.line_count();
            const std::size_t chars = lines.char_count();
            const std::size_t apart = lines.raw_byte_count();
            long most = full;
            for (const auto& [other_name, other] : modes) {
                if (other == mode)
                    continue;
                text->set_mode(other);
                most = std::max(most, bench::heap_in_use_kib() - start);
                text->set_mode(mode);
                most = std::max(most, bench::heap_in_use_kib() - start);
            }
            text->clear();
            const long cleared = bench::heap_in_use_kib() - start;
            std::printf("  %-16s %-13s %9ld %7zu %9zu %9zu %14ld %9ld\n", name, mode_name, full,
                        line_count, chars, apart, most, cleared);
        }
    }
    return 0;
}
