// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The colours of the device's looks on the console's background. The sixteen colours of the
// palette are chosen to read on the view's background, in a variant for a light background and
// one for a dark one (each at least 4.5:1 against it, as text should be); the rest of the
// 256-colour table and colours given as red, green and blue are drawn as given. The default
// colours are the theme's.

#include "text/attributes.hpp"

#include <cstdint>

namespace vantle {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// The contrast between two colours, from 1 to 21, as WCAG counts it.
double contrast(Rgb a, Rgb b);

// The theme's colours, and which palette goes with them.
struct Theme {
    Rgb fg;
    Rgb bg;
    bool dark() const;
};

// An entry of the 256-colour table: 0-15 the palette for `theme`, then the 6x6x6 cube and the
// greys.
Rgb table_color(std::uint8_t index, const Theme& theme);

// How a run is drawn: its colours once inverse and faint are applied, and whether it has a
// background of its own.
struct RunStyle {
    Rgb fg;
    Rgb bg;
    bool own_bg = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool crossed_out = false;
    bool default_fg = true; // drawn in the theme's text colour
};

RunStyle style_of(const Attributes& attrs, const Theme& theme);

} // namespace vantle
