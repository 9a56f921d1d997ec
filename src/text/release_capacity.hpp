// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Giving back the room of strings and vectors that the scrollback no longer needs. A line's room
// otherwise stays at the most it ever held (a spare line's, the rows cut from its front, a dump
// shown and then the text again), and a full scrollback could hold several times its text.

#include <cstddef>
#include <utility>

namespace vantle {

// Gives back what `c` holds past `slack` beyond its size.
template <typename Container> void fit(Container& c, std::size_t slack) {
    if (c.capacity() > c.size() + slack)
        c.shrink_to_fit();
}

// Frees what `x` holds. Assigning an empty value would not: a string moved from a short one
// keeps its own room.
template <typename T> void release(T& x) {
    T gone = std::move(x);
    x = T{};
}

} // namespace vantle
