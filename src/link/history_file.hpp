// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command history on disk. Every console appends the commands it sends under an exclusive
// lock, so consoles running at once interleave whole entries and lose none of each other's; the
// file is rewritten with only the newest entries once it has grown past them by a tenth. The
// appends run on the main loop, so the lock is only tried, never waited for: while another
// console holds it, the caller keeps its commands and tries again later. The file is one of the
// console's own (own_files.hpp): a link is followed and stays a link, and one to /dev/null keeps
// nothing.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantle {

// $XDG_STATE_HOME/vantle-console/history, or ~/.local/state/vantle-console/history when
// XDG_STATE_HOME is unset or not an absolute path. Empty when neither is known.
std::string default_history_path();

// The file's entries, oldest first, as valid UTF-8: bytes that are not are read as the console
// reads the device's text (Latin-1). A file that is not there yet, or /dev/null, is an empty
// history. Here and in append_history() a file of the user's own is made the user's alone
// (mode 0600), also one left readable; one the console makes is so from the start.
std::vector<std::string> load_history(const std::string& path, std::error_code& error);

// Adds `commands` at the end, in order, creating the file and its folders when missing. Keeps
// at least the newest `keep` entries. Fails with FileError::locked, adding nothing, when another
// program holds the lock now.
std::error_code append_history(const std::string& path, std::span<const std::string> commands,
                               std::size_t keep);

} // namespace vantle
