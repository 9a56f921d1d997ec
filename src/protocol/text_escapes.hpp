// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Escapes in Text": in a line of a text mode, \r, \n, \t, \\ and \xNN (two hex digits) stand
// for their bytes, so that a byte that cannot be typed can be sent. Any other backslash is a
// mistake to point out, never a byte to guess at.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantle {

struct EscapeFault {
    std::size_t at = 0;     // the offset of its backslash in the line
    std::string_view which; // the backslash and what follows it, as far as it was read
};

// The bytes `typed` stands for, in `bytes`; or the first backslash that stands for nothing, and
// `bytes` is then left as it was.
bool unescape_text(std::string_view typed, std::string& bytes, EscapeFault& fault);

} // namespace vantle
