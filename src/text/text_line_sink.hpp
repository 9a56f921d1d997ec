// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the terminal makes of the device's text, told as it happens to whoever keeps the lines.
//
// For the sink, the line being written is what `append` added since the last `end_line`, with
// each `replace_tail` applied in turn: plain text only ever appends, and an edit (a backspace, a
// cursor move, an erase) replaces the end of the line from the first cell it changed. A line that
// has ended never changes again, but for the LF that `join_break` gives it.

#include "text/attributes.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace vantle {

class TextLineSink {
public:
    virtual ~TextLineSink() = default;

    // `utf8` follows at the end of the line being written, all of it drawn with `attrs`.
    virtual void append(std::string_view utf8, const Attributes& attrs) = 0;
    // The last `drop` bytes of the line being written go and `utf8` takes their place; `runs`
    // cover `utf8` from its byte 0, in order, neighbours unlike (the first may look like the
    // run it follows).
    virtual void replace_tail(std::size_t drop, std::string_view utf8,
                              std::span<const AttrRun> runs) = 0;
    // The line being written ends with `breaks` ("\n", "\r\n" or "\r"); an empty line follows.
    virtual void end_line(std::string_view breaks) = 0;
    // The LF that came right after a CR that ended a line: that line's break is CR LF after all.
    // The line being written is still empty.
    virtual void join_break() = 0;
};

} // namespace vantle
