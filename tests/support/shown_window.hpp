// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/child_process.hpp"

#include <chrono>
#include <sstream>
#include <string>

namespace vantle::test {

// Whether the console's main window, of the program started with --name=`name`, shows on the
// display before `timeout` passes (GTK's own leader window of the same name does not count).
// False at once when the program has ended.
inline bool main_window_shows(const ChildProcess& console, const std::string& name,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (console.running() && std::chrono::steady_clock::now() < deadline) {
        ChildProcess windows({"/usr/bin/env", "xwininfo", "-root", "-tree"});
        windows.finish();
        std::istringstream lines(windows.out());
        for (std::string line; std::getline(lines, line);)
            if (line.find("(\"" + name + "\"") != std::string::npos &&
                line.find("\"Linux Vantle Console") != std::string::npos)
                return true;
    }
    return false;
}

} // namespace vantle::test
