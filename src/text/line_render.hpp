// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line of the scrollback made again from what arrived for it, without the lines before it: its
// bytes, decoded as they were (what waited at a quiet point shown there), and read by a terminal
// that starts in the looks the line started in (or, where a new stream started within it, from
// there), with what was sent among them shown where it fell.
// Within a line, a CR is one that moved to its start: one that ended a line ended it.

#include "protocol/text_decoder.hpp"
#include "text/attributes.hpp"
#include "text/console_lines.hpp"
#include "text/terminal.hpp"
#include "text/text_line_sink.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// How the scrollback shows its lines.
enum class ShowMode {
    terminal,      // as a terminal shows them: looks, edits applied, no sequences
    control_codes, // every character that came, sequences and controls too, in no looks
    hex,           // every byte that came, as a hex dump (hex_dump.hpp)
};

struct ShownLine {
    std::string text;
    std::vector<AttrRun> runs;
    std::string breaks;
};

class LineRenderer {
public:
    // Line `number` of `lines` as `mode` shows it. For the line being written, `ended` is false:
    // what still waits at its end (a sequence, the start of a character) does not show.
    void render(const ConsoleLines& lines, std::uint64_t number, ShowMode mode, ShownLine& out);

private:
    class Builder : public TextLineSink {
    public:
        ShownLine* line = nullptr;
        void append(std::string_view utf8, const Attributes& attrs) override;
        void replace_tail(std::size_t drop, std::string_view utf8,
                          std::span<const AttrRun> runs) override;
        void end_line(std::string_view) override {}
        void join_break() override {}
    };

    // Feeds `bytes` from byte `from` on, at each of the points where the line went quiet showing
    // what waited, and where each piece was sent showing it; `text` gets the decoded text when it
    // is not null, the terminal reads it otherwise. `device_break`: the bytes are followed by the
    // device's line break, which began before any piece sent past their end.
    void feed(std::string_view bytes, std::size_t from, std::span<const Arrivals::Quiet> quiet,
              std::span<const Arrivals::Sent> sent, bool ended, bool device_break,
              std::string* text);
    void read(std::string_view utf8, std::string* text);
    void show_sent(std::string_view bytes, std::string* text);

    TextDecoder m_decoder;
    Terminal m_terminal;
    Builder m_builder;
    std::string m_decoded;
    std::string m_sent;
};

} // namespace vantle
