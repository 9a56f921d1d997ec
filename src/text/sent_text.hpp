// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the console sent, as the view shows it among the device's text ("Show What Is Sent"). Each
// line end it holds (CR LF, CR or LF) ends the view's line; every other byte shows as the
// character it is, decoded as the device's text is (UTF-8 where valid, Latin-1 otherwise, zero
// bytes dropped), a control as the view shows control codes: an ESC is a box, never the start of
// a sequence. It is cut into pieces, each up to and with a line end, and drawn in a look of its
// own, which no sequence of the device's changes.

#include "text/attributes.hpp"

#include <string>
#include <string_view>

namespace vantle::sent_text {

// The first piece of `bytes`: up to and with their first line end, or all of them.
std::string_view first_piece(std::string_view bytes);
// Whether a piece ends with a line end.
bool ends_line(std::string_view piece);
// The characters a piece shows, its line end aside.
void shown(std::string_view piece, std::string& out);

constexpr Attributes look() {
    Attributes attrs;
    attrs.set(Attributes::sent, true);
    return attrs;
}

} // namespace vantle::sent_text
