// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/hex_dump.hpp"

namespace vantle::hex_dump {

void append_rows(std::string_view bytes, std::string& out) {
    static constexpr char digits[] = "0123456789abcdef";
    // Rows are rounded up, 17 bytes making two; the LF counted for the last row is room to spare.
    out.reserve(out.size() + (bytes.size() + row_bytes - 1) / row_bytes * row_stride);
    for (std::size_t at = 0; at < bytes.size(); at += row_bytes) {
        if (at > 0)
            out.push_back('\n');
        const std::string_view row = bytes.substr(at, row_bytes);
        const std::size_t start = out.size();
        // Blanks go in first, so the spaces between cells and a short row's padding are already
        // there.
        out.append(row_columns, ' ');
        char* hex = out.data() + start;
        char* chars = hex + hex_columns + gap;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto b = static_cast<unsigned char>(row[i]);
            // A cell takes three columns, and the second half moves on by one: byte 7 starts at
            // column 21, byte 8 at 25.
            char* cell = hex + i * 3 + (i >= row_bytes / 2 ? 1 : 0);
            cell[0] = digits[b >> 4];
            cell[1] = digits[b & 0xF];
            chars[i] = b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
        }
        // The last row ends with its last character.
        out.resize(start + hex_columns + gap + row.size());
    }
}

std::string rows_of(std::string_view bytes) {
    std::string out;
    append_rows(bytes, out);
    return out;
}

} // namespace vantle::hex_dump
