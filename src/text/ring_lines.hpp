// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the scrollback's rooms do alike with the ring of their lines (ring_buffer.hpp): new lines
// take the room of dropped ones, and a running total over the lines (the characters or the rows
// before each) is made good again from the first line whose total may be wrong, when it is next
// asked for.

#include "text/ring_buffer.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace vantle::ring_lines {

// Whether a line dropped, whose largest room is `room`, is kept for a new one: up to so many
// lines, and only when it is no more than an ordinary line's.
template <typename Line, typename Room>
bool keeps_room(const std::vector<Line>& spare, const Room& room) {
    return spare.size() < 512 && room.capacity() <= 1024;
}

// A new line at the end, in the room of a dropped one if there is one.
template <typename Line> void push_back(RingBuffer<Line>& lines, std::vector<Line>& spare) {
    if (spare.empty()) {
        lines.emplace_back();
    } else {
        lines.push_back(std::move(spare.back()));
        spare.pop_back();
    }
}

// The first line goes; the running total of the one after it is made good first, if it was not,
// and only then may `give_room` take what the first line holds for a new one.
template <typename Line, typename Start, typename Count, typename GiveRoom>
void pop_front(RingBuffer<Line>& lines, std::size_t& valid, Start Line::*start, Count Line::*count,
               GiveRoom give_room) {
    if (valid < 2 && lines.size() > 1)
        lines[1].*start = lines[0].*start + lines[0].*count;
    give_room(lines.front());
    lines.pop_front();
    valid = std::max<std::size_t>(1, std::max<std::size_t>(valid, 2) - 1);
}
template <typename Line, typename Start, typename Count>
void pop_front(RingBuffer<Line>& lines, std::size_t& valid, Start Line::*start,
               Count Line::*count) {
    pop_front(lines, valid, start, count, [](Line&) {});
}

// Each line from `valid` on starts where the one before it ends: its `start` plus its `count`.
template <typename Line, typename Start, typename Count>
void settle_totals(RingBuffer<Line>& lines, std::size_t& valid, Start Line::*start,
                   Count Line::*count) {
    for (std::size_t k = std::max<std::size_t>(valid, 1); k < lines.size(); ++k)
        lines[k].*start = lines[k - 1].*start + lines[k - 1].*count;
    valid = lines.size();
}

} // namespace vantle::ring_lines
