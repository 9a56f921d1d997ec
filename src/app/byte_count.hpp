// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace vantle {

// 65534 as "65,534": counts a user reads.
inline std::string with_thousands(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// "1 byte", "576 bytes", "65,534 bytes".
inline std::string byte_count(std::size_t n) {
    return with_thousands(n) + (n == 1 ? " byte" : " bytes");
}

} // namespace vantle
