// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/run_style.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantle {

namespace {

// Black, red, green, yellow, blue, magenta, cyan, white, then their bright forms. On a light
// background the light ones darken (white is a grey), on a dark one the dark ones lighten (black
// is a grey), so that every one of them reads.
constexpr std::array<Rgb, 16> light_palette = {{
    {0x00, 0x00, 0x00},
    {0xc0, 0x1c, 0x28},
    {0x1c, 0x7d, 0x35},
    {0x8a, 0x65, 0x00},
    {0x1a, 0x5f, 0xb4},
    {0x9c, 0x27, 0xb0},
    {0x0b, 0x72, 0x85},
    {0x6a, 0x6a, 0x6a},
    {0x5e, 0x5c, 0x64},
    {0xe0, 0x1b, 0x24},
    {0x24, 0x80, 0x1a},
    {0x9c, 0x6e, 0x00},
    {0x1c, 0x6e, 0xd4},
    {0xb4, 0x30, 0x9b},
    {0x0a, 0x7a, 0x8c},
    {0x3d, 0x38, 0x46},
}};
// In the same order as light_palette, as table_color() takes either with the same index.
constexpr std::array<Rgb, 16> dark_palette = {{
    {0x97, 0x97, 0x97},
    {0xff, 0x5f, 0x5f},
    {0x4f, 0xd1, 0x6f},
    {0xe5, 0xc1, 0x00},
    {0x6e, 0xa8, 0xf7},
    {0xd6, 0x7e, 0xe8},
    {0x3f, 0xc9, 0xd8},
    {0xd4, 0xd4, 0xd4},
    {0xa8, 0xa8, 0xa8},
    {0xff, 0x80, 0x80},
    {0x7e, 0xf2, 0x9a},
    {0xfc, 0xe9, 0x4f},
    {0x99, 0xc1, 0xf1},
    {0xf0, 0xa0, 0xf5},
    {0x7d, 0xe3, 0xee},
    {0xff, 0xff, 0xff},
}};

// Relative luminance, from 0 for black to 1 for white: each channel is made linear before it is
// weighted, and the weights add up to 1.
double luminance(Rgb c) {
    auto channel = [](std::uint8_t v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// Goes from `a` at t = 0 to `b` at t = 1. The difference is taken as an int, so it may be
// negative: from 255 to 0 at 0.45 gives 140.25, rounded to 140.
Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// `if_default` is the theme's text colour or its background, as the caller is asking for one or
// the other.
Rgb color_of(Color c, const Theme& theme, Rgb if_default) {
    switch (c.kind()) {
    case Color::Kind::palette:
        return table_color(c.index(), theme);
    case Color::Kind::rgb:
        return {c.red(), c.green(), c.blue()};
    case Color::Kind::default_color:
        break;
    }
    return if_default;
}

} // namespace

double contrast(Rgb a, Rgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter goes on top, so the order of the arguments does not matter. White on black gives
    // 1.05 / 0.05 = 21; the added 0.05 also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool Theme::dark() const {
    // Equal luminances count as a light theme.
    return luminance(bg) < luminance(fg);
}

Rgb table_color(std::uint8_t index, const Theme& theme) {
    if (index < 16)
        return (theme.dark() ? dark_palette : light_palette)[index];
    if (index < 232) {
        constexpr std::uint8_t levels[] = {0, 95, 135, 175, 215, 255};
        // The cube's index in base 6, red first: 208 gives i = 192, digits 5, 2 and 0, so {255,
        // 135, 0}.
        const int i = index - 16;
        return {levels[i / 36], levels[i / 6 % 6], levels[i % 6]};
    }
    // From 8 at index 232 to 238 at 255, which stays within a byte.
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
}

RunStyle style_of(const Attributes& attrs, const Theme& theme) {
    RunStyle style;
    style.fg = color_of(attrs.fg, theme, theme.fg);
    style.bg = color_of(attrs.bg, theme, theme.bg);
    style.default_fg = attrs.fg.kind() == Color::Kind::default_color;
    style.own_bg = attrs.bg.kind() != Color::Kind::default_color;
    // Before faint, so that the fading works on the swapped colours. Inverse needs its background
    // painted even when both colours are the theme's, hence own_bg.
    if (attrs.has(Attributes::inverse)) {
        std::swap(style.fg, style.bg);
        style.own_bg = true;
        style.default_fg = false;
    }
    // What the console sent is drawn faint, as the device's faint text is.
    if (attrs.has(Attributes::faint) || attrs.has(Attributes::sent)) {
        // Just under half way to the background: black on white becomes 115 in each channel. Text
        // both faint and sent is mixed once only.
        style.fg = mix(style.fg, style.bg, 0.45);
        style.default_fg = false;
    }
    style.bold = attrs.has(Attributes::bold);
    style.italic = attrs.has(Attributes::italic);
    style.underline = attrs.has(Attributes::underline);
    style.crossed_out = attrs.has(Attributes::crossed_out);
    return style;
}

} // namespace vantle
