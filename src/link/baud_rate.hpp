// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rates a port can be opened at: the device's own, and the others a bench may need for a
// boot loader or another firmware. The standard ones have a termios speed; the kernel takes any
// rate between them too, through termios2 (custom_rate.hpp).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <termios.h>

namespace vantle {

// In bits per second.
inline constexpr unsigned default_rate = 57600;
inline constexpr unsigned lowest_rate = 1200;
inline constexpr unsigned highest_rate = 4000000;

// The termios speed of a standard rate (B1200 … B4000000); none for any other.
std::optional<speed_t> standard_speed(unsigned rate);

// A rate as the user writes it: decimal digits alone, from lowest_rate to highest_rate.
std::optional<unsigned> parse_rate(std::string_view text);

// How long `bytes` take on the wire at `rate`, each of ten bits: a start bit, eight data bits and
// a stop bit (8N1). Rounded up.
std::chrono::microseconds wire_time(std::size_t bytes, unsigned rate);

// What the system still holds for the wire, when the port closes or a break is to go out, is
// waited for the time it takes on the wire and this much more; a device that has not read it by
// then has stopped reading, and it is discarded.
inline constexpr std::chrono::milliseconds unsent_grace{100};

} // namespace vantle
