// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/key_bytes.hpp"

#include <gdk/gdk.h>
#include <optional>

namespace vantle {

// A key press as the key map reads it: the key, its character where it has one, and Shift, Ctrl
// and Alt. The keypad's keys are the keys they stand for. Nothing for a modifier pressed alone
// or a key the map has no bytes for.
std::optional<KeyPress> key_press_of(const GdkEventKey& event);

} // namespace vantle
