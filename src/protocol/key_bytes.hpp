// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bytes a key sends to the device while it types into it, as xterm sends them with its
// default PC-style keyboard: printable keys as UTF-8, Enter as CR, Backspace as DEL, Ctrl with
// @, A to Z, [, \, ], ^ and _ as the controls 0x00 to 0x1F, Alt as ESC before the key, and the
// cursor and editing keys and F1 to F12 as escape sequences. With Shift, Alt or Ctrl those
// sequences carry the modifiers as a parameter (ESC [ 1 ; 5 A is Ctrl+Up). While the device has
// asked for application cursor keys (DECCKM), the unmodified arrows, Home and End start with
// ESC O instead of ESC [.

#include "protocol/device_modes.hpp"

#include <string>
#include <string_view>

namespace vantle {

enum class Key {
    text, // a printable character: `KeyPress::character`
    enter,
    backspace,
    tab,
    escape,
    up,
    down,
    right,
    left,
    home,
    end,
    insert,
    delete_key,
    page_up,
    page_down,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

struct KeyPress {
    Key key = Key::text;
    char32_t character = 0; // for Key::text, as typed (Shift already applied)
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// The user's own choices.
struct KeyChoices {
    std::string_view enter = "\r";   // a text mode's ending, where it has one
    bool backspace_sends_bs = false; // BS (Ctrl+H) instead of DEL
};

// The bytes of `press`; empty for a key that sends nothing.
std::string key_bytes(const KeyPress& press, const DeviceModes& modes, const KeyChoices& choices);

// Pasted text, as if typed: every line break (LF, CR LF or a lone CR) as Enter sends it. With
// bracketed paste, between ESC [ 200 ~ and ESC [ 201 ~, and without any ESC of its own, so that
// a pasted text cannot end the bracket early and have the rest taken as typed.
std::string paste_bytes(std::string_view text, const DeviceModes& modes, const KeyChoices& choices);

} // namespace vantle
