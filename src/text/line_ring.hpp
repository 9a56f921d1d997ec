// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scrollback's lines as they are shown, in a ring, and the limits they are held to.
//
// A line is its text, the runs of its looks (none for a line in the default look, most of them)
// and its line break: LF, CR or CR LF, kept with it so that the text comes back as it came; the
// last line may be unfinished. Lines are numbered from the start: lines dropped from the front
// keep their numbers counted, and so do their characters, so that a character's offset (for
// screen readers) stays the same while the lines before it go. A running count of the characters
// before each line finds the line of an offset by a binary search.
//
// A line shown as a hex dump has no text here: its rows are made from what arrived for it
// (arrivals.hpp), and the ring keeps their count and what they count as against the limit.
//
// A flood must cost no more than copying its bytes: the lines' text is kept in a few large blocks
// (stretch_store.hpp), so that a line made and dropped allocates nothing, and nothing here lays
// out or measures text.

#include "text/attributes.hpp"
#include "text/ring_buffer.hpp"
#include "text/scrollback_limits.hpp"
#include "text/stretch_store.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

class LineRing {
public:
    struct Line {
        StretchStore::Stretch bytes;  // text and line break as shown; none for a dump
        std::vector<AttrRun> runs;    // over the text; none: the default look throughout
        std::uint64_t char_start = 0; // characters before it, those gone included
        std::uint32_t chars = 0;      // line break included
        std::uint32_t counted = 0;    // a dump's characters, as counted against the limit
        std::uint8_t breaks = 0;      // bytes of line break at the end: 0, 1 or 2
        bool ascii = true;            // one byte per character
        bool uniform = true;          // every character of the text takes one cell
        bool dump = false;

        // The shown text's bytes, line break included.
        std::size_t size() const { return dump ? chars : bytes.size; }
        std::size_t text_size() const { return size() - breaks; }
        std::size_t text_chars() const { return chars - breaks; }
        bool ended() const { return breaks > 0; }
    };

    const ScrollbackLimits& limits() const { return m_limits; }
    void set_limits(const ScrollbackLimits& limits) { m_limits = limits; }

    std::uint64_t first() const { return m_first; }
    std::size_t size() const { return m_lines.size(); }
    const Line& operator[](std::size_t i) const { return m_lines[i]; }
    const Line& last() const { return m_lines.back(); }
    // The shown text of line `i`, line break included; none for a dump.
    std::string_view text(std::size_t i) const { return m_text.view(m_lines[i].bytes); }
    std::string_view text(const Line& l) const { return m_text.view(l.bytes); }
    std::size_t index_of(std::uint64_t number) const {
        return static_cast<std::size_t>(number - m_first);
    }

    // A new line being written, empty, in the room of a dropped one if there is one.
    void push_back();
    void pop_front();
    void pop_back();
    void clear();

    // The line being written: `piece` follows its text in `attrs`; its last `drop` bytes go and
    // `piece` takes their place, in `runs` (over `piece`, then the default look); it ends with
    // `breaks`.
    void append(std::string_view piece, const Attributes& attrs);
    void replace_back(std::size_t drop, std::string_view piece, std::span<const AttrRun> runs);
    void drop_back(std::size_t bytes);
    void end(std::string_view breaks);
    // The line being written is empty again.
    void empty_last();
    // An LF joins the CR that ended the line before the last.
    void join_lf_before_last();
    // The line before the last takes its CR back as text, and the last's text after it; the last
    // goes.
    void merge_last_into_the_one_before();
    // Line `i` shown anew; a dump counts `counted` characters and has `dump_chars` of them.
    void reshow(std::size_t i, std::string_view text, std::span<const AttrRun> runs,
                std::string_view breaks);
    void reshow_as_dump(std::size_t i, std::size_t dump_chars, std::size_t counted, bool ended);
    // The dump of line `i` has `chars` characters now, line break included.
    void set_dump_chars(std::size_t i, std::size_t chars, std::size_t counted);
    // The looks of the text of line `i`, a dump's among them.
    void set_runs(std::size_t i, std::span<const AttrRun> runs) {
        m_lines[i].runs.assign(runs.begin(), runs.end());
    }
    // The first line loses its first `bytes` bytes, `chars` characters.
    void cut_front(std::size_t bytes, std::size_t chars);

    std::size_t chars() const { return m_chars; }
    std::size_t bytes() const { return m_bytes; }
    // The characters counted against the limit: a dump's as the bytes it shows.
    std::size_t counted_chars() const { return m_chars - m_dump_excess; }
    // Characters gone from the front, ever; and where the text first changed since the last
    // take (counted with those gone), or -1 if nowhere.
    std::uint64_t chars_gone() const { return m_chars_gone; }
    std::uint64_t take_changed_from();
    // Text changes from `chars` characters before the end on.
    void changed_before_end(std::size_t chars);
    void changed_everywhere();

    // The offset of line `i`'s first character from the first kept, and the line of an offset.
    std::size_t chars_before(std::size_t i) const;
    std::size_t line_at_offset(std::size_t offset) const;

private:
    Line& last_line() { return m_lines.back(); }
    // No text, no runs.
    void empty(Line& l);
    void append_text(std::string_view piece);
    void add_runs(std::size_t at, std::size_t length, std::span<const AttrRun> runs);
    void count(const Line& l, int sign);
    void settle_starts() const;

    ScrollbackLimits m_limits;
    mutable RingBuffer<Line> m_lines = RingBuffer<Line>(1);
    StretchStore m_text;
    // Lines dropped from the front, emptied, for new ones to take the room of their runs.
    std::vector<Line> m_spare;
    std::uint64_t m_first = 0;
    std::size_t m_chars = 0;
    std::size_t m_bytes = 0;
    std::size_t m_dump_excess = 0; // characters of the dumps beyond what they count as
    std::uint64_t m_chars_gone = 0;
    std::uint64_t m_changed_from = unchanged;
    static constexpr std::uint64_t unchanged = static_cast<std::uint64_t>(-1);
    // The lines before this one have their char_start right.
    mutable std::size_t m_valid = 1;
};

} // namespace vantle
