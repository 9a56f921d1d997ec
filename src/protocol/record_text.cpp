#include "protocol/record_text.hpp"

#include <cstdio>
#include <ctime>

namespace vantle {

std::string RecordText::feed(std::span<const std::uint8_t> bytes, std::string_view stamp) {
    std::string out;
    add(m_decoder.decode(bytes), stamp, out);
    return out;
}

std::string RecordText::flush(std::string_view stamp) {
    std::string out;
    add(m_decoder.flush(), stamp, out);
    return out;
}

void RecordText::add(std::string_view text, std::string_view stamp, std::string& out) {
    out.reserve(out.size() + text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n' && m_after_cr) {
            m_after_cr = false;
            continue;
        }
        m_after_cr = c == '\r';
        if (!m_in_line) {
            out.append(stamp);
            out.push_back(' ');
            m_in_line = true;
        }
        if (c == '\n' || c == '\r') {
            out.push_back('\n');
            m_in_line = false;
        } else {
            out.push_back(c);
        }
    }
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
