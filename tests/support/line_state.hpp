// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// All that the scrollback holds of a line, shown and arrived, as a value: to compare one way of
// feeding it with another.

#include "text/console_lines.hpp"

#include <string>
#include <vector>

namespace vantle::test {

// All a line is and keeps.
struct LineState {
    std::string text;
    std::vector<AttrRun> runs;
    std::string breaks;
    std::string raw;
    std::size_t body_end = 0;
    std::string device_breaks;
    Attributes start;
    std::uint32_t start_column = 0;
    std::vector<Arrivals::Quiet> quiet;
    std::string carried;
    bool operator==(const LineState&) const = default;
};

inline std::vector<LineState> state_of(const ConsoleLines& lines) {
    std::vector<LineState> out;
    for (std::uint64_t n = lines.first_line(); n <= lines.end().line; ++n)
        out.push_back({std::string(lines.line_text(n)),
                       {lines.line_runs(n).begin(), lines.line_runs(n).end()},
                       std::string(lines.line_breaks(n)),
                       std::string(lines.raw(n)),
                       lines.raw_body_end(n),
                       std::string(lines.device_breaks(n)),
                       lines.start_attrs(n),
                       lines.start_column(n),
                       {lines.quiet_points(n).begin(), lines.quiet_points(n).end()},
                       std::string(lines.carried(n))});
    return out;
}

} // namespace vantle::test
