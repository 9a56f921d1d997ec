// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/cells.hpp"

#include <glib.h>

namespace vantle {

bool drawn_as_box(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD)
        return true;
    if (c < 0x300)
        return false;
    switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

int cell_width_beyond_latin(char32_t c) {
    // A box is a cell of its own, also for the format characters that would take none.
    if (drawn_as_box(c))
        return 1;
    if (g_unichar_iszerowidth(c))
        return 0;
    return g_unichar_iswide(c) ? 2 : 1;
}

} // namespace vantle
