// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vantle::sim {

// A short boot log as firmware prints it on its serial console, in the terminal's dialect: log
// lines with their levels in colour, a countdown that rubs out its own digits with backspaces,
// a status line rewritten with CR and "erase to the end of the line", and a shell's prompt.
std::string boot_log();

} // namespace vantle::sim
