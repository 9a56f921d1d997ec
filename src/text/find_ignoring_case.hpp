// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/console_lines.hpp"

#include <string_view>
#include <vector>

namespace vantle {

// Every match of `needle` in `lines`, in order, ignoring case as GLib lowers characters (one
// character to one, so positions stay those of the text). A match lies within a line.
std::vector<TextRange> find_ignoring_case(const ConsoleLines& lines, std::string_view needle);

} // namespace vantle
