// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/sent_text.hpp"

#include "protocol/text_decoder.hpp"

namespace vantle::sent_text {

std::string_view first_piece(std::string_view bytes) {
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos)
        return bytes;
    // The size check keeps a CR that is the last byte from reading past the end; it then ends the
    // piece alone: "ab\r\ncd" gives four bytes, "ab\r" three.
    const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
    return bytes.substr(0, end + (crlf ? 2 : 1));
}

bool ends_line(std::string_view piece) {
    return !piece.empty() && (piece.back() == '\n' || piece.back() == '\r');
}

void shown(std::string_view piece, std::string& out) {
    const std::size_t end = piece.find_first_of("\r\n");
    if (end != std::string_view::npos)
        piece = piece.substr(0, end);
    // The decoder lives for this call only, so a character split between two pieces is not joined;
    // flush has to follow decode before it goes.
    TextDecoder decoder;
    decoder.decode({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()}, out);
    out += decoder.flush();
}

} // namespace vantle::sent_text
