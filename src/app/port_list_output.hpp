// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

namespace vantle {

// `--list`: the serial ports present, one a line: the node, a tab, the name as in the "Other
// Port" list, a tab, the /dev/serial/by-id link or "-". None, nothing. Opens no port. Returns the
// exit status: 0, or 1 when the lines could not be written.
int print_port_list(std::FILE* out);

} // namespace vantle
