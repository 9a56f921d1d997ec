// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <system_error>

namespace vantle {

// Why something failed, as the sentence of a message that says so: the system's words for its
// own errors ("The system said: No such file or directory."), the console's for the errors of
// its own categories, whose messages are sentences already ("It is a terminal: …").
inline std::string reason_sentence(std::error_code error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return "The system said: " + error.message() + ".";
    return error.message() + ".";
}

} // namespace vantle
