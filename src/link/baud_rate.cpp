// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/baud_rate.hpp"

#include <charconv>
#include <cstdint>
#include <utility>

namespace vantle {

// Converts rates between the forms the program needs: a number to its termios speed, the user's
// text to a number, and a count of bytes to its time on the wire. The functions share no state.
std::optional<speed_t> standard_speed(unsigned rate) {
    static constexpr std::pair<unsigned, speed_t> speeds[] = {
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& [bits, speed] : speeds)
        if (bits == rate)
            return speed;
    return std::nullopt;
}

std::optional<unsigned> parse_rate(std::string_view text) {
    unsigned rate = 0;
    // from_chars takes no leading space or plus sign and reports a number too large for `unsigned`
    // as an error, so neither gets through as a rate.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // Whole: "9600 baud" or "9600.5" is no rate either.
    if (error != std::errc() || end != text.data() + text.size() || rate < lowest_rate ||
        rate > highest_rate)
        return std::nullopt;
    return rate;
}

std::chrono::microseconds wire_time(std::size_t bytes, unsigned rate) {
    constexpr std::uint64_t bits_per_byte = 10;
    // Keeps the division below from dividing by zero.
    if (rate == 0)
        rate = default_rate;
    // Scaled to microseconds before dividing, in 64 bits. One byte at 57600 gives 10,000,000 /
    // 57600 = 173.6, rounded up to 174.
    const std::uint64_t bits = std::uint64_t{bytes} * bits_per_byte * 1'000'000;
    return std::chrono::microseconds((bits + rate - 1) / rate);
}

} // namespace vantle
