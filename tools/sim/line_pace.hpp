// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>

namespace vantle::sim {

// One direction of a serial line at `baud` bit/s, 8N1: 10 bits, so 10 / baud seconds, a byte.
// Bytes handed to the line cross it one after another and arrive when their last bit has, so a
// reader never gets a byte before the line could have carried it, and a stop-and-wait exchange
// pays for both of its directions as on a real line.
//
// Time is given by the caller, so the accounting can be checked without a clock. A caller that
// comes late for bytes the line already had (a thread woken late) loses no line time: the bytes
// start when the line was free, not when the caller came.
class LinePace {
public:
    using Clock = std::chrono::steady_clock;

    // 0: no wire time at all; held pauses still count.
    explicit LinePace(unsigned baud = 0) : m_baud(baud) {}

    unsigned baud() const { return m_baud; }
    // The most bytes one piece should carry: about 10 ms of line, at least one byte; everything
    // on a line without a rate.
    std::size_t piece() const;
    // How long the line takes for `n` bytes, rounded up, so the line is never faster than its
    // rate.
    Clock::duration wire_time(std::size_t n) const;
    // Hands the line `n` bytes it has had since `given` and returns when their last bit arrives.
    // They start once what the line already carries has crossed, or at `given` when it was idle.
    Clock::time_point carry(std::size_t n, Clock::time_point given);
    // Keeps the line silent for `pause` after what it carries now, as a FIFO or an adapter
    // holds bytes back now and then.
    void hold(Clock::duration pause) { m_free_at += pause; }
    // When the line has carried everything handed to it.
    Clock::time_point free_at() const { return m_free_at; }

private:
    unsigned m_baud;
    Clock::time_point m_free_at{};
};

} // namespace vantle::sim
