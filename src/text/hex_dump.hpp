// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A device line's bytes as rows of a hex dump: 16 bytes to a row, each as two lowercase hex
// digits, single spaces between them and one more after the eighth, padded so that the bytes as
// characters always start in the same column, two spaces on: printable ASCII as itself, every
// other byte as a dot.
//
//   68 65 6c 6c 6f 0d 0a                              hello..
//
// The rows of a line are joined by an LF, which the scrollback takes as a row break of its own.
// Every row but the last is as wide as a row gets, so the text of a row starts at a multiple of
// `row_stride` and the rows can be written on from the start of any of them.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantle::hex_dump {

inline constexpr std::size_t row_bytes = 16;
// 16 bytes of two digits with a space between each, and the space after the eighth.
inline constexpr std::size_t hex_columns = row_bytes * 3 - 1 + 1;
inline constexpr std::size_t gap = 2;
inline constexpr std::size_t row_columns = hex_columns + gap + row_bytes;
// A whole row and the LF that ends it.
inline constexpr std::size_t row_stride = row_columns + 1;

// Appends the rows of `bytes`, which start a row, an LF between each two.
void append_rows(std::string_view bytes, std::string& out);

// The text of the rows of `bytes` (none for no bytes).
std::string rows_of(std::string_view bytes);

// The size of that text for `bytes` bytes, without making it.
constexpr std::size_t size_of_rows(std::size_t bytes) {
    if (bytes == 0)
        return 0;
    const std::size_t rows = (bytes + row_bytes - 1) / row_bytes;
    return (rows - 1) * row_stride + hex_columns + gap + (bytes - (rows - 1) * row_bytes);
}

// Where in the text of a line's rows row `row` starts.
constexpr std::size_t row_start(std::size_t row) {
    return row * row_stride;
}

} // namespace vantle::hex_dump
