#pragma once

// The command history on disk. Every console appends each command it sends under an exclusive
// lock, so consoles running at once interleave whole entries and lose none of each other's; the
// file is rewritten with only the newest entries once it has grown past them by a tenth.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantle {

// $XDG_STATE_HOME/vantle-console/history, or ~/.local/state/vantle-console/history when
// XDG_STATE_HOME is unset or not an absolute path. Empty when neither is known.
std::string default_history_path();

// The file's entries, oldest first; a file that is not there yet is an empty history.
std::vector<std::string> load_history(const std::string& path, std::error_code& error);

// Adds `command` at the end, creating the file (mode 0600) and its folders when missing. Keeps at
// least the newest `keep` entries.
std::error_code append_history(const std::string& path, std::string_view command, std::size_t keep);

} // namespace vantle
