// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What arrived for each line of the scrollback, from which it can be shown again another way
// without the lines before it: the device's bytes exactly (a lone 0xE9 and a UTF-8 "é" show
// alike, and the bytes tell them apart), the time of its first byte, the looks in force when it
// started, where its device's line break began, the points where it went quiet with something
// unfinished (shown then as it stood), and the sequence its first byte found begun on a line
// before it. A line whose bytes are the very bytes it shows, most plain lines, keeps them once:
// they are its shown text, which the owner passes in where it is needed.
//
// Beside them, the pieces the console sent that show among them ("Show What Is Sent"): where each
// fell in the bytes, and after how many of the quiet points.
//
// The hex dumps of those bytes are made here too (hex_dump.hpp), each piece sent in rows of its
// own between those of the bytes before and after it. The dump of the line being
// written is kept and written on from the row that changed; that of a line that has ended, some
// four characters a byte, is not kept but made again from its bytes when asked for, and the last
// two made are kept, each told from a dump made earlier in the same room by a stamp.
//
// The bytes kept apart are all in one store (stretch_store.hpp), a stretch of it each, so that a
// flood of lines with sequences in them allocates nothing for each.
//
// Lines are counted from the first kept one; the owner keeps them in step with its other rooms.

#include "text/attributes.hpp"
#include "text/ring_buffer.hpp"
#include "text/stretch_store.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantle {

class Arrivals {
public:
    // A point in a line's bytes where it went quiet with a sequence or a character unfinished.
    using Quiet = std::uint32_t;
    // A piece the console sent (sent_text.hpp), shown after the line's first `at` bytes and its
    // first `quiet_before` quiet points. Past the end of the bytes: after all of them, some of
    // the bytes it followed having gone on to the next line, still to be decoded.
    struct Sent {
        std::uint32_t at = 0;
        std::uint32_t quiet_before = 0;
        std::string bytes;
    };

    std::size_t size() const { return m_lines.size(); }
    void push_back();
    void pop_front();
    void pop_back();
    void clear();
    // Line `i` is as if nothing had arrived for it.
    void reset(std::size_t i);

    // What arrives next: the time of a line that starts with it (milliseconds since the epoch),
    // the looks in force, and the column the cursor is in.
    void set_next(std::int64_t time_ms, const Attributes& attrs, std::uint64_t column);
    // Line `i` has begun to arrive: it takes its time and looks, once.
    void start(std::size_t i) {
        if (!m_lines[i].timed)
            begin(i);
    }
    bool started(std::size_t i) const { return m_lines[i].timed; }
    std::int64_t time(std::size_t i) const { return m_lines[i].time_ms; }
    const Attributes& start_attrs(std::size_t i) const { return m_lines[i].start; }
    // The column it started in: not 0 where a move after the line break before it came in the
    // same line end (CR, a move, LF), whose bytes are the line's before.
    std::uint32_t start_column(std::size_t i) const { return m_lines[i].start_column; }
    // A new stream starts within line `i`, whose bytes so far (the end of a sequence begun on a
    // line before it, at most) showed nothing: shown as a terminal shows it, it starts after
    // them, in the default looks, inside no sequence.
    void start_afresh(std::size_t i, std::string_view shown);
    // Where it starts so, in its bytes: 0 unless a new stream started within it.
    std::size_t afresh(std::size_t i) const {
        return m_lines[i].rare ? m_lines[i].rare->afresh : 0;
    }

    // The bytes of line `i`, whose shown text (line break included) is `shown`.
    std::string_view bytes(std::size_t i, std::string_view shown) const;
    bool same_as_shown(std::size_t i) const { return m_lines[i].same; }
    // From now on the bytes are not those shown: a copy of what arrived so far, which shows.
    void keep_apart(std::size_t i, std::string_view shown);
    // A line whose bytes are again the very bytes shown keeps them once.
    void settle(std::size_t i, std::string_view shown);
    // `bytes` arrive for the line being written, `i`; returns where they start in its bytes.
    std::size_t add(std::size_t i, std::string_view bytes, std::string_view shown);
    // What arrived for `from` goes on at the end of what arrived for `to`, its quiet points with
    // it; `from` is emptied.
    void take(std::size_t to, std::string_view to_shown, std::size_t from,
              std::string_view from_shown);
    // The line went quiet, or will start inside `sequence`.
    void quiet(std::size_t i, std::string_view shown);
    void carry_in(std::size_t i, std::string_view sequence, std::string_view shown);
    std::span<const Quiet> quiet_points(std::size_t i) const;
    std::string_view carried(std::size_t i) const;
    // A piece sent shows at the end of the line being written, `i`; returns where it is in its
    // bytes.
    std::size_t add_sent(std::size_t i, std::string_view bytes, std::string_view shown);
    std::span<const Sent> sent(std::size_t i) const;
    // The last `n` bytes that arrived for line `i`, which are apart, go; they are returned. The
    // pieces sent after them stay where they were.
    std::string take_back(std::size_t i, std::size_t n);
    // The line ends with the device's `breaks` (none: a new stream began).
    void end(std::size_t i, std::string_view breaks, std::string_view shown);
    // Bytes of line `i` before its device's line break (all of them for the line being written),
    // and that break.
    std::size_t body_end(std::size_t i) const { return m_lines[i].body_end; }
    std::string_view device_breaks(std::size_t i) const;
    void join_lf(std::size_t i);
    // The first `bytes` bytes of line `i` go, rounded on to a character's start where the bytes
    // are its own; the line's shown text lost them too when `shown_cut`.
    void cut_front(std::size_t i, std::size_t bytes, bool shown_cut);
    bool cut(std::size_t i) const { return m_lines[i].cut; }
    // The bytes kept apart from the text, in all.
    std::size_t bytes_apart() const { return m_store.bytes(); }
    std::size_t bytes_apart(std::size_t i) const;

    // The dump of line `i`'s bytes, which are apart: its rows joined by LFs, and an LF after them
    // when it has ended. For the line being written, the dump it keeps.
    std::string_view dump(std::size_t i, bool ended) const;
    // The dump the line being written, `i`, keeps: written again from the row of byte `from` of
    // its bytes on. Returns the byte of the dump from which it changed.
    std::size_t redump(std::size_t i, std::size_t from);
    // The characters of line `i`'s dump, without the LF after an ended line's rows.
    std::size_t dump_size(std::size_t i) const;
    // Where its dump changes when its bytes change from `from` on: the end of the rows that stay,
    // the row break after them aside.
    std::size_t dump_kept_before(std::size_t i, std::size_t from) const;
    // The looks of its dump: the rows of the pieces sent in theirs. None without any.
    void dump_runs(std::size_t i, std::vector<AttrRun>& out) const;
    // The line being written no longer keeps a dump (it ended, or shows another way).
    void drop_written_dump();
    // The bytes of line `i` changed: a dump made of them before is not its own.
    void bytes_changed(std::size_t i);

private:
    struct Rare {
        std::vector<Quiet> quiet;
        std::string carried;
        std::vector<Sent> sent;
        std::uint32_t afresh = 0;
    };
    struct Line {
        StretchStore::Stretch raw;  // its bytes, unless they are those shown
        std::unique_ptr<Rare> rare; // few lines have any
        std::int64_t time_ms = 0;
        std::uint64_t stamp = 0; // tells its dump from one made earlier in the same room
        Attributes start;
        std::uint32_t start_column = 0;
        std::uint32_t body_end = 0;
        std::uint8_t device_breaks = 0; // "", "\n", "\r" or "\r\n"
        bool same = true;               // the bytes are those shown
        bool timed = false;
        bool looks = false; // its start's looks and column are taken
        bool cut = false;   // its first bytes are gone
    };
    struct MadeDump {
        std::uint64_t stamp = 0;
        std::string text;
    };

    Rare& rare(Line& l);
    std::string_view raw(const Line& l) const { return m_store.view(l.raw); }
    void begin(std::size_t i);
    void take_looks(Line& l);
    void forget_dumps();
    // The parts of a line's dump in order, each rows of its own: runs of its bytes (`sent`
    // false), each starting at byte `at` of them, and the pieces sent, each at the byte it
    // follows. `each(part, at, sent)`; a part may be empty, and then has no rows.
    template <typename Each> void each_part(const Line& l, Each each) const;

    RingBuffer<Line> m_lines = RingBuffer<Line>(1);
    StretchStore m_store;
    std::int64_t m_next_time = 0;
    Attributes m_next_attrs;
    std::uint32_t m_next_column = 0;
    // The dump of the line being written, while it shows as one.
    std::string m_written_dump;
    mutable std::array<MadeDump, 2> m_made;
    mutable std::size_t m_made_next = 0;
    std::uint64_t m_next_stamp = 1;
};

} // namespace vantle
