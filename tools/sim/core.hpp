// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/events.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantle::sim {

// What plays the far end of the line, without threads or descriptors: the device (DeviceCore) or
// a board's shell (ShellCore). Bytes from the host go in through feed(), what it writes comes out
// of take_output(), and what happened is recorded as events. The Device carries both over a pty.
class Core {
public:
    virtual ~Core() = default;

    // A host has just opened the line: the greeting, ahead of everything not yet taken.
    virtual void greet() = 0;
    virtual void feed(std::span<const std::uint8_t> bytes) = 0;
    // Prints something of its own.
    virtual void write_text(std::string_view text) = 0;
    // Everything written since the last call.
    virtual std::vector<std::uint8_t> take_output() = 0;
    // Adds an event from outside (the Device's line events).
    virtual void note(Event event) = 0;
    virtual const std::vector<Event>& events() const = 0;
    // The last file received whole; empty for a peer that takes none.
    virtual const std::vector<std::uint8_t>& received_file() const = 0;
};

} // namespace vantle::sim
