// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/line_pace.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vantle::sim {

// Works out when bytes cross a serial line of a given baud rate; carry() queues each piece behind
// the last by moving m_free_at on.
std::size_t LinePace::piece() const {
    if (m_baud == 0)
        return std::numeric_limits<std::size_t>::max();
    // 115200 baud gives 115 bytes; below 1000 the division gives 0, raised to 1.
    return std::max(1u, m_baud / 10 / 100);
}

LinePace::Clock::duration LinePace::wire_time(std::size_t n) const {
    if (m_baud == 0)
        return Clock::duration::zero();
    constexpr std::uint64_t second = 1'000'000'000; // ns
    // One byte at 115200 baud takes 86806 ns, rounded up from 86805.6.
    const std::uint64_t ns = (n * 10 * second + m_baud - 1) / m_baud;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

LinePace::Clock::time_point LinePace::carry(std::size_t n, Clock::time_point given) {
    m_free_at = std::max(m_free_at, given) + wire_time(n);
    return m_free_at;
}

} // namespace vantle::sim
