// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The parameters of a CSI sequence ("ESC [ ... final"), parsed once as the sequence is read, for
// SGR and for the terminal's other sequences alike.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vantle {

// One parameter of a CSI sequence, split at ';' and ':'; an empty one is 0.
struct CsiParam {
    std::uint32_t value;
    bool sub; // came after ':', so it belongs to the parameter before it
};

// The parameters of a CSI sequence, read a character at a time as its bytes are read, so that
// they are parsed once.
class CsiParams {
public:
    // A sequence is at most 64 characters, so it has fewer parameters than that.
    static constexpr std::size_t capacity = 64;
    // Large enough for any code, small enough never to overflow.
    static constexpr std::uint32_t value_cap = 1'000'000;

    static CsiParams of(std::string_view text) {
        CsiParams params;
        for (const char c : text)
            params.take(c);
        return params;
    }

    // A digit, or anything else as a separator, ':' one that makes what follows a sub-parameter.
    void take(char c) {
        const std::uint32_t d = static_cast<unsigned char>(c) - std::uint32_t{'0'};
        if (d <= 9) {
            m_value = std::min(m_value * 10 + d, value_cap);
            return;
        }
        if (m_count + 1 >= capacity)
            return; // past that, a separator is ignored
        m_items[m_count++] = CsiParam{m_value, m_sub};
        m_value = 0;
        m_sub = c == ':';
        m_any_sub = m_any_sub || m_sub;
    }

    // Whether a ':' came among them.
    bool any_sub() const { return m_any_sub; }
    std::uint32_t first() const { return m_count == 0 ? m_value : m_items[0].value; }
    // All of them, the last one closed.
    std::span<const CsiParam> all() {
        m_items[m_count] = CsiParam{m_value, m_sub};
        return {m_items, m_count + 1};
    }

private:
    CsiParam m_items[capacity]; // left uninitialised: only the first m_count are read
    std::size_t m_count = 0;
    std::uint32_t m_value = 0;
    bool m_sub = false;
    bool m_any_sub = false;
};

} // namespace vantle
