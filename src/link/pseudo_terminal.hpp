// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vantle {

// Whether `fd` is the slave side of a Unix 98 pseudo-terminal, wherever its node is.
bool is_pseudo_terminal(int fd);

} // namespace vantle
