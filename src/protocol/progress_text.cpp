// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/progress_text.hpp"

#include <array>
#include <cmath>
#include <cstdio>

namespace vantle {

// Turns byte counts, durations and a measured transfer rate into one line of progress text.
// RateMeter collects timed samples of the running total, and its rate, once there is one, goes to
// progress_line, which derives the time left from it. Samples must be added in time order, as the
// rate is taken between the oldest and newest kept.
std::string size_text(double bytes) {
    if (bytes < 1024)
        return std::to_string(static_cast<long long>(std::max(0.0, bytes))) + " B";
    static constexpr std::array<const char*, 4> units{"KiB", "MiB", "GiB", "TiB"};
    // One decimal below 10 ("%.1f" would show 9.96 as "10.0", so the cut is at 9.95).
    const auto decimal = [](double v) { return v < 9.95; };
    double value = bytes / 1024;
    std::size_t unit = 0;
    // By the number as shown, so 1023.7 KiB becomes "1.0 MiB" rather than "1024 KiB".
    while (unit + 1 < units.size() && !decimal(value) && std::round(value) >= 1024) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, decimal(value) ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string duration_text(double seconds) {
    // Rounded up before the unit is chosen, so 59.2 becomes "1 min 0 s" and not "60 s".
    const auto total = static_cast<long long>(std::ceil(std::max(0.0, seconds)));
    if (total < 60)
        return std::to_string(total) + " s";
    if (total < 3600)
        return std::to_string(total / 60) + " min " + std::to_string(total % 60) + " s";
    return std::to_string(total / 3600) + " h " + std::to_string(total % 3600 / 60) + " min";
}

std::string progress_line(std::int64_t served, std::int64_t size, std::optional<double> rate) {
    std::string line =
        size_text(static_cast<double>(served)) + " of " + size_text(static_cast<double>(size));
    // A missing or zero rate leaves out the time left as well, which would otherwise divide by
    // zero.
    if (rate && *rate > 0) {
        line += " · " + size_text(*rate) + "/s";
        if (served < size)
            line += " · " + duration_text(static_cast<double>(size - served) / *rate) + " left";
    }
    return line;
}

void RateMeter::add(double seconds, std::int64_t served) {
    m_samples.push_back({seconds, served});
    // The oldest sample goes only when the next one already spans the window. With one sample a
    // second, adding second 6 drops second 0 and keeps second 1, so a full 5 seconds stay covered.
    while (m_samples.size() > 2 && seconds - m_samples[1].seconds >= window_seconds)
        m_samples.pop_front();
}

std::optional<double> RateMeter::rate() const {
    if (m_samples.size() < 2)
        return std::nullopt;
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const double span = last.seconds - first.seconds;
    if (span < least_seconds)
        return std::nullopt;
    return static_cast<double>(last.served - first.served) / span;
}

} // namespace vantle
