// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The line under the transfer window's bar: how much of the file the device has had, how fast,
// and how long the rest will take, e.g. "96 KiB of 1.2 MiB · 5.4 KiB/s · 3 min 20 s left".

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace vantle {

// "512 B", "5.4 KiB", "96 KiB", "1.2 MiB": one decimal below 10 of a unit, none above.
std::string size_text(double bytes);
// "45 s", "3 min 20 s", "2 h 5 min"; whole seconds, rounded up.
std::string duration_text(double seconds);
// The line while sending; without a rate only the sizes.
std::string progress_line(std::int64_t served, std::int64_t size, std::optional<double> rate);

// The rate over the last few seconds, from samples of the bytes served so far.
class RateMeter {
public:
    static constexpr double window_seconds = 5;
    // The rate needs at least this much time between its oldest and newest sample.
    static constexpr double least_seconds = 1;

    void add(double seconds, std::int64_t served);
    std::optional<double> rate() const; // bytes a second
    void reset() { m_samples.clear(); }

private:
    struct Sample {
        double seconds;
        std::int64_t served;
    };
    std::deque<Sample> m_samples;
};

} // namespace vantle
