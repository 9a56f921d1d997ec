// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A TextLineSink that keeps what it hears as whole lines and notes every call that breaks the
// sink's rules; an independent rendering of a line's cells to compare with what it kept; and
// all that a terminal's input came to, to compare one way of feeding it with another.

#include "text/terminal.hpp"
#include "text/text_line_editor.hpp"
#include "text/text_line_sink.hpp"
#include "text/utf8.hpp"

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// For the tests' messages.
inline void PrintTo(const AttrRun& run, std::ostream* os) {
    const auto color = [](Color c) {
        switch (c.kind()) {
        case Color::Kind::default_color:
            return std::string("default");
        case Color::Kind::palette:
            return "palette " + std::to_string(c.index());
        case Color::Kind::rgb:
            return "rgb " + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
                   std::to_string(c.blue());
        }
        return std::string();
    };
    *os << "[" << run.start << "+" << run.length << " fg " << color(run.attrs.fg) << ", bg "
        << color(run.attrs.bg) << ", flags " << int(run.attrs.flags) << "]";
}

} // namespace vantle

namespace vantle::test {

struct Line {
    std::string text;
    std::vector<AttrRun> runs; // cover the text, neighbours unlike
    std::string breaks;
    bool operator==(const Line&) const = default;
};

inline void add_run(std::vector<AttrRun>& runs, std::size_t start, std::size_t length,
                    const Attributes& attrs) {
    if (length == 0)
        return;
    if (!runs.empty() && runs.back().attrs == attrs)
        runs.back().length += static_cast<std::uint32_t>(length);
    else
        runs.push_back(
            {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length), attrs});
}

// Whether `runs` cover `size` bytes from 0, in order, none empty and neighbours unlike.
inline bool runs_cover(std::span<const AttrRun> runs, std::size_t size) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].start != at || runs[i].length == 0 ||
            (i > 0 && runs[i].attrs == runs[i - 1].attrs))
            return false;
        at += runs[i].length;
    }
    return at == size;
}

class LineCollector : public TextLineSink {
public:
    std::vector<Line> lines; // ended
    Line current;
    std::vector<std::string> broken_rules;

    void append(std::string_view utf8, const Attributes& attrs) override {
        if (utf8.empty())
            broken_rules.push_back("append of nothing");
        add_run(current.runs, current.text.size(), utf8.size(), attrs);
        current.text += utf8;
    }

    void replace_tail(std::size_t drop, std::string_view utf8,
                      std::span<const AttrRun> runs) override {
        if (drop > current.text.size()) {
            broken_rules.push_back("replace_tail drops more than the line holds");
            drop = current.text.size();
        }
        if (!runs_cover(runs, utf8.size()))
            broken_rules.push_back("replace_tail runs do not cover its text");
        const std::size_t keep = current.text.size() - drop;
        current.text.resize(keep);
        while (!current.runs.empty() && current.runs.back().start >= keep)
            current.runs.pop_back();
        if (!current.runs.empty())
            current.runs.back().length =
                static_cast<std::uint32_t>(keep - current.runs.back().start);
        for (const AttrRun& run : runs)
            add_run(current.runs, keep + run.start, run.length, run.attrs);
        current.text += utf8;
    }

    void end_line(std::string_view breaks) override {
        current.breaks = breaks;
        lines.push_back(std::move(current));
        current = Line{};
    }

    void join_break() override {
        if (!current.text.empty() || lines.empty() || lines.back().breaks != "\r")
            broken_rules.push_back("join_break not right after a CR that ended a line");
        else
            lines.back().breaks = "\r\n";
    }
};

// The text and runs that `cells` show, worked out here on their own: a blank cell is a space in
// its looks, and none at the end that shows nothing but a background it does not have.
inline Line render(const std::vector<Cell>& cells) {
    std::size_t shown = cells.size();
    while (shown > 0 && cells[shown - 1].blank() && cells[shown - 1].attrs.bg == Color() &&
           !cells[shown - 1].attrs.has(Attributes::inverse))
        --shown;
    Line out;
    for (std::size_t i = 0; i < shown; ++i) {
        const Cell& cell = cells[i];
        const std::size_t start = out.text.size();
        out.text += cell.blank() ? " " : cell.text;
        add_run(out.runs, start, out.text.size() - start, cell.attrs);
    }
    return out;
}

// The cells as characters, '.' for a blank one.
inline std::string cell_chars(const std::vector<Cell>& cells) {
    std::string out;
    for (const Cell& cell : cells)
        out += cell.blank() ? "." : cell.text;
    return out;
}

struct Outcome {
    std::vector<Line> lines;
    Line current;
    std::vector<Cell> cells;
    std::size_t cursor = 0;
    bool holding = false;
    bool line_started = false;
    Attributes attrs;
    DeviceModes modes;
    bool operator==(const Outcome&) const = default;
};

inline Outcome outcome_of(const Terminal& terminal, const LineCollector& sink) {
    return {sink.lines,
            sink.current,
            terminal.line().cells(),
            terminal.line().cursor(),
            terminal.holding(),
            terminal.line_started(),
            terminal.attributes(),
            terminal.device_modes()};
}

} // namespace vantle::test
