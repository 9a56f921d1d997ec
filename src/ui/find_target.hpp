// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What finding text needs of the console's view, and nothing more: the find bar works through
// this alone, so the view can show its text however it likes.

#include "text/console_lines.hpp"

#include <optional>
#include <sigc++/sigc++.h>
#include <string_view>
#include <vector>

namespace vantle {

class FindTarget {
public:
    virtual ~FindTarget() = default;
    // Every match of `needle` in the text, ignoring case, in order. A match lies within a line.
    virtual std::vector<TextRange> find_all(std::string_view needle) const = 0;
    // Marks every match, and selects `current` and scrolls to it; no matches: no marks.
    virtual void show_matches(std::vector<TextRange> matches, std::optional<TextRange> current) = 0;
    // The first position on the screen.
    virtual TextPos first_shown() const = 0;
    // While held, new text does not move the view; released, it follows again from the bottom.
    virtual void hold_view(bool hold) = 0;
    // New text has come (or old text has gone).
    virtual sigc::signal<void()>& signal_text_changed() = 0;
};

} // namespace vantle
