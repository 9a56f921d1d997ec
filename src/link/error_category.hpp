// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

namespace vantle {

// A category of link/'s own errors, beside the system's: its name and the message of each of its
// values, which count from 1 (0 is no error).
class MessageCategory : public std::error_category {
public:
    MessageCategory(const char* name, std::initializer_list<const char*> messages)
        : m_name(name), m_messages(messages) {}

    const char* name() const noexcept override { return m_name; }
    std::string message(int value) const override {
        if (value < 1 || static_cast<std::size_t>(value) > m_messages.size())
            return std::string("Unknown ") + m_name + " error";
        return m_messages[static_cast<std::size_t>(value) - 1];
    }

private:
    const char* m_name;
    std::vector<const char*> m_messages;
};

} // namespace vantle
