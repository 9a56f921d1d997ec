// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The DEC private modes a device sets for what it is sent (`CSI ? Pm h` sets, `CSI ? Pm l`
// resets): how the keys it reads are to be written. The view shows nothing of them; they last
// from one read to the next, and a fresh stream (a port opened) or Clear starts with all of them
// off, as a terminal does at a reset.

#include <cstdint>

namespace vantle {

struct DeviceModes {
    // Mode 1 (DECCKM): the arrow keys as ESC O A to D rather than ESC [ A to D.
    bool application_cursor_keys = false;
    // Mode 2004: pasted text between ESC [ 200 ~ and ESC [ 201 ~.
    bool bracketed_paste = false;

    // Sets or resets mode `mode`; a mode not kept here changes nothing.
    constexpr void set(std::uint32_t mode, bool on) {
        switch (mode) {
        case 1:
            application_cursor_keys = on;
            break;
        case 2004:
            bracketed_paste = on;
            break;
        default:
            break;
        }
    }

    constexpr bool operator==(const DeviceModes&) const = default;
};

} // namespace vantle
