// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/record_text.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vantle {

// Puts a time stamp before each line of text that arrives in arbitrary pieces. Whether a line is
// open is remembered between calls, so a line split over two pieces gets one stamp, that of its
// first piece. The returned reference is to a reused buffer, which the next call overwrites.
const std::string& RecordText::feed(std::string_view text, std::string_view stamp) {
    std::string& out = m_out;
    out.clear();
    out.reserve(text.size() + text.size() / 8);
    // Runs between line ends go across whole; a flood is mostly runs.
    while (!text.empty()) {
        if (!m_in_line) {
            out.append(stamp);
            out.push_back(' ');
            m_in_line = true;
        }
        const std::size_t end = std::min(text.find('\n'), text.size());
        out.append(text.data(), end);
        if (end == text.size())
            break;
        out.push_back('\n');
        // The next stamp waits until more text arrives, so it carries that text's time.
        m_in_line = false;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string record_stamp(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[96];
    std::snprintf(text, sizeof text, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>((unix_ms % 1000 + 1000) % 1000));
    return text;
}

} // namespace vantle
