// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/sgr.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vantle {
namespace {

using Param = CsiParam;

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

// What a code of its own does, as data, so that applying one takes no branch on which it is.
struct CodeEffect {
    std::uint8_t keep = 0xFF; // the flags it leaves
    std::uint8_t set = 0;     // and those it sets
    bool sets_fg = false;
    bool sets_bg = false;
    Color fg;
    Color bg;
};

// Codes from here on do nothing.
constexpr std::uint32_t codes = 108;

constexpr CodeEffect fg_effect(Color c) {
    CodeEffect e;
    e.sets_fg = true;
    e.fg = c;
    return e;
}

constexpr CodeEffect bg_effect(Color c) {
    CodeEffect e;
    e.sets_bg = true;
    e.bg = c;
    return e;
}

constexpr CodeEffect flag_effect(std::uint8_t flags, bool on) {
    CodeEffect e;
    if (on)
        e.set = flags;
    else
        e.keep = static_cast<std::uint8_t>(~flags);
    return e;
}

// The styles that a code sets, or clears.
struct StyleCode {
    std::uint32_t code;
    std::uint8_t flags;
    bool on;
};
constexpr StyleCode style_codes[] = {
    {1, Attributes::bold, true},
    {2, Attributes::faint, true},
    {3, Attributes::italic, true},
    {4, Attributes::underline, true},
    {7, Attributes::inverse, true},
    {9, Attributes::crossed_out, true},
    {22, Attributes::bold | Attributes::faint, false}, // both "not bold" and "not faint"
    {23, Attributes::italic, false},
    {24, Attributes::underline, false},
    {27, Attributes::inverse, false},
    {29, Attributes::crossed_out, false},
};

constexpr CodeEffect effect_of(std::uint32_t code) {
    for (const StyleCode& style : style_codes)
        if (style.code == code)
            return flag_effect(style.flags, style.on);
    if (code >= 30 && code <= 37)
        return fg_effect(Color::palette(static_cast<std::uint8_t>(code - 30)));
    if (code >= 90 && code <= 97)
        return fg_effect(Color::palette(static_cast<std::uint8_t>(code - 90 + 8)));
    if (code >= 40 && code <= 47)
        return bg_effect(Color::palette(static_cast<std::uint8_t>(code - 40)));
    if (code >= 100 && code <= 107)
        return bg_effect(Color::palette(static_cast<std::uint8_t>(code - 100 + 8)));
    switch (code) {
    case 0: {
        CodeEffect e = fg_effect(Color{});
        e.sets_bg = true;
        e.keep = 0;
        return e;
    }
    case 39:
        return fg_effect(Color{});
    case 49:
        return bg_effect(Color{});
    default:
        return CodeEffect{};
    }
}

constexpr std::array<CodeEffect, codes> code_effects = [] {
    std::array<CodeEffect, codes> table{};
    for (std::uint32_t code = 0; code < codes; ++code)
        table[code] = effect_of(code);
    return table;
}();

void apply_code(std::uint32_t code, Attributes& attrs) {
    if (code >= codes)
        return;
    const CodeEffect& e = code_effects[code];
    attrs.flags = static_cast<std::uint8_t>((attrs.flags & e.keep) | e.set);
    attrs.fg = e.sets_fg ? e.fg : attrs.fg;
    attrs.bg = e.sets_bg ? e.bg : attrs.bg;
}

bool is_extended_color(std::uint32_t code) {
    return code == 38 || code == 48 || code == 58;
}

} // namespace

void apply_sgr(std::string_view text, Attributes& attrs) {
    apply_sgr(CsiParams::of(text).all(), attrs);
}

void apply_sgr(std::span<const CsiParam> params, Attributes& attrs) {
    const std::size_t n = params.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint32_t code = params[i].value;
        std::size_t group_end = i + 1;
        while (group_end < n && params[group_end].sub)
            ++group_end;
        if (group_end - i > 1) {
            // A code with ':' arguments: only those it knows what to do with.
            const std::span<const Param> args = params.subspan(i + 1, group_end - i - 1);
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
