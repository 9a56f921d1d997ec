// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a character is drawn: its colours and its style, as the device's SGR sequences set them.
// Small values with equality, so that neighbouring characters of the same look merge into one run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantle {

// A colour: the view's own default, an entry of the 256-colour table (0-15 the view's palette),
// or red, green and blue as given. Kind and value share one word.
class Color {
public:
    enum class Kind : std::uint8_t { default_color, palette, rgb };

    constexpr Color() = default;
    static constexpr Color palette(std::uint8_t index) { return Color(palette_tag | index); }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color(rgb_tag | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b);
    }

    constexpr Kind kind() const {
        return m_value & rgb_tag       ? Kind::rgb
               : m_value & palette_tag ? Kind::palette
                                       : Kind::default_color;
    }
    constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(m_value); }
    constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(m_value >> 16); }
    constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(m_value >> 8); }
    constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(m_value); }

    constexpr bool operator==(const Color&) const = default;

private:
    static constexpr std::uint32_t palette_tag = 1u << 24;
    static constexpr std::uint32_t rgb_tag = 1u << 25;
    constexpr explicit Color(std::uint32_t value) : m_value(value) {}
    std::uint32_t m_value = 0;
};

struct Attributes {
    enum Flag : std::uint8_t {
        bold = 1 << 0,
        faint = 1 << 1,
        italic = 1 << 2,
        underline = 1 << 3,
        inverse = 1 << 4,
        crossed_out = 1 << 5,
        // No look of the device's: what the console sent, shown among the device's text.
        sent = 1 << 6,
    };

    Color fg;
    Color bg;
    std::uint8_t flags = 0;

    constexpr bool has(Flag flag) const { return (flags & flag) != 0; }
    constexpr void set(Flag flag, bool on) {
        flags = static_cast<std::uint8_t>(on ? flags | flag : flags & ~flag);
    }
    constexpr bool operator==(const Attributes&) const = default;
};

// Bytes [start, start + length) of a line's UTF-8 text, drawn with `attrs`.
struct AttrRun {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    Attributes attrs;
    constexpr bool operator==(const AttrRun&) const = default;
};

// Adds `length` bytes from `start` in `attrs` to the end of `runs`, as part of the last run when
// it looks the same.
inline void append_run(std::vector<AttrRun>& runs, std::size_t start, std::size_t length,
                       const Attributes& attrs) {
    if (!runs.empty() && runs.back().attrs == attrs) {
        runs.back().length += static_cast<std::uint32_t>(length);
        return;
    }
    runs.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length), attrs});
}

// The runs that are left once the first `cut` bytes are gone, counted from there.
inline void cut_runs_front(std::vector<AttrRun>& runs, std::size_t cut) {
    const auto kept = std::find_if(runs.begin(), runs.end(),
                                   [&](const AttrRun& r) { return r.start + r.length > cut; });
    runs.erase(runs.begin(), kept);
    for (AttrRun& run : runs) {
        if (run.start < cut) {
            run.length -= static_cast<std::uint32_t>(cut - run.start);
            run.start = 0;
        } else {
            run.start -= static_cast<std::uint32_t>(cut);
        }
    }
}

// The runs that are left once everything from byte `keep` on is gone.
inline void cut_runs_back(std::vector<AttrRun>& runs, std::size_t keep) {
    while (!runs.empty() && runs.back().start >= keep)
        runs.pop_back();
    if (!runs.empty())
        runs.back().length = static_cast<std::uint32_t>(keep - runs.back().start);
}

} // namespace vantle
