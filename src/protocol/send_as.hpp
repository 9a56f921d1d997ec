// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a line typed in the command line goes to the device. As a device command, the default, it
// is framed with its checksum (command_line.hpp). The text modes are for what runs before the
// device's firmware or beside it (a boot loader, a monitor, a board's shell), which knows nothing
// of checksums: the line's bytes as they are, and the line ending those programs expect, or none.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vantle {

enum class SendAs { command, lf, cr, crlf, none };

struct SendAsChoice {
    SendAs mode;
    std::string_view name;   // in the option --send-as and in the settings file
    std::string_view label;  // beside the command line
    std::string_view status; // in the status line; empty: nothing is said
    std::string_view ending; // after each line of a text mode
};

// Every choice, the default first, in the order they are offered.
std::span<const SendAsChoice> send_as_choices();
const SendAsChoice& send_as_choice(SendAs mode);
std::optional<SendAs> send_as_named(std::string_view name);

// The bytes of one line of a text mode: the line's bytes and the mode's ending.
std::vector<std::uint8_t> text_line(std::string_view bytes, SendAs mode);

} // namespace vantle
