// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/sgr.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vantle {
namespace {

// Large enough for any code, small enough never to overflow.
constexpr std::uint32_t value_cap = 1'000'000;

// Left uninitialised where it is made: parse() sets each one it counts.
struct Param {
    std::uint32_t value;
    bool sub; // came after ':', so it belongs to the parameter before it
};

// A sequence is at most 64 characters, so it has fewer parameters than that.
using Params = std::array<Param, 64>;

std::size_t parse(std::string_view text, Params& out) {
    std::size_t n = 0;
    Param current{0, false};
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            current.value =
                std::min(current.value * 10 + static_cast<std::uint32_t>(c - '0'), value_cap);
        } else if (n + 1 < out.size()) {
            out[n++] = current;
            current = Param{0, c == ':'};
        }
    }
    out[n++] = current;
    return n;
}

std::optional<Color> palette_color(std::uint32_t index) {
    if (index > 255)
        return std::nullopt;
    return Color::palette(static_cast<std::uint8_t>(index));
}

std::optional<Color> rgb_color(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    if (r > 255 || g > 255 || b > 255)
        return std::nullopt;
    return Color::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                      static_cast<std::uint8_t>(b));
}

// The colour that the arguments of 38, 48 or 58 written with ':' name: "5:N", "2:R:G:B", or
// "2:CS:R:G:B" with the colour space that ITU T.416 puts first.
std::optional<Color> sub_color(std::span<const Param> args) {
    if (args.size() == 2 && args[0].value == 5)
        return palette_color(args[1].value);
    if (args.size() == 4 && args[0].value == 2)
        return rgb_color(args[1].value, args[2].value, args[3].value);
    if (args.size() == 5 && args[0].value == 2)
        return rgb_color(args[2].value, args[3].value, args[4].value);
    return std::nullopt;
}

void set_color(std::uint32_t code, std::optional<Color> color, Attributes& attrs) {
    if (!color)
        return;
    if (code == 38)
        attrs.fg = *color;
    else if (code == 48)
        attrs.bg = *color;
    // 58, the underline colour, is read only so that its arguments are not taken for codes.
}

void apply_code(std::uint32_t code, Attributes& attrs) {
    if (code >= 30 && code <= 37)
        attrs.fg = Color::palette(static_cast<std::uint8_t>(code - 30));
    else if (code >= 90 && code <= 97)
        attrs.fg = Color::palette(static_cast<std::uint8_t>(code - 90 + 8));
    else if (code >= 40 && code <= 47)
        attrs.bg = Color::palette(static_cast<std::uint8_t>(code - 40));
    else if (code >= 100 && code <= 107)
        attrs.bg = Color::palette(static_cast<std::uint8_t>(code - 100 + 8));
    switch (code) {
    case 0:
        attrs = Attributes{};
        return;
    case 39:
        attrs.fg = Color{};
        return;
    case 49:
        attrs.bg = Color{};
        return;
    case 1:
        return attrs.set(Attributes::bold, true);
    case 2:
        return attrs.set(Attributes::faint, true);
    case 3:
        return attrs.set(Attributes::italic, true);
    case 4:
        return attrs.set(Attributes::underline, true);
    case 7:
        return attrs.set(Attributes::inverse, true);
    case 9:
        return attrs.set(Attributes::crossed_out, true);
    case 22: // both "not bold" and "not faint"
        attrs.set(Attributes::bold, false);
        return attrs.set(Attributes::faint, false);
    case 23:
        return attrs.set(Attributes::italic, false);
    case 24:
        return attrs.set(Attributes::underline, false);
    case 27:
        return attrs.set(Attributes::inverse, false);
    case 29:
        return attrs.set(Attributes::crossed_out, false);
    default:
        return;
    }
}

bool is_extended_color(std::uint32_t code) {
    return code == 38 || code == 48 || code == 58;
}

} // namespace

void apply_sgr(std::string_view text, Attributes& attrs) {
    Params params;
    const std::size_t n = parse(text, params);
    std::size_t i = 0;
    while (i < n) {
        const std::uint32_t code = params[i].value;
        std::size_t group_end = i + 1;
        while (group_end < n && params[group_end].sub)
            ++group_end;
        if (group_end - i > 1) {
            // A code with ':' arguments: only those it knows what to do with.
            const std::span<const Param> args(params.data() + i + 1, group_end - i - 1);
            if (is_extended_color(code))
                set_color(code, sub_color(args), attrs);
            else if (code == 4)
                attrs.set(Attributes::underline, args[0].value != 0); // 4:0 is "no underline"
            i = group_end;
            continue;
        }
        if (!is_extended_color(code)) {
            apply_code(code, attrs);
            ++i;
            continue;
        }
        // "38;5;N" and "38;2;R;G;B": the arguments are parameters of their own, taken whether or
        // not they make a colour, so that they are never read as codes.
        const std::size_t left = n - i - 1;
        const std::uint32_t kind = left > 0 ? params[i + 1].value : 0;
        if (kind == 5 && left >= 2) {
            set_color(code, palette_color(params[i + 2].value), attrs);
            i += 3;
        } else if (kind == 2 && left >= 4) {
            set_color(code,
                      rgb_color(params[i + 2].value, params[i + 3].value, params[i + 4].value),
                      attrs);
            i += 5;
        } else if (kind == 5 || kind == 2) {
            i = n; // cut short: the rest are its arguments
        } else {
            i += std::min<std::size_t>(2, left + 1);
        }
    }
}

} // namespace vantle
