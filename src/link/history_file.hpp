// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command history on disk. Every console appends each command it sends under an exclusive
// lock, so consoles running at once interleave whole entries and lose none of each other's; the
// file is rewritten with only the newest entries once it has grown past them by a tenth. The
// appends run on the main loop, so the lock is only tried for a moment: one held for longer (a
// stuck lock on a network file system) costs that one command its place in the file, never the
// window its life.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantle {

// Why a command was not added, besides the system's own errors.
enum class HistoryError {
    locked = 1, // another program held the file's lock for longer than the append would wait
};
const std::error_category& history_category();
std::error_code make_error_code(HistoryError error);

// How long an append tries for a lock that another console holds.
inline constexpr std::chrono::milliseconds history_lock_patience{40};

// $XDG_STATE_HOME/vantle-console/history, or ~/.local/state/vantle-console/history when
// XDG_STATE_HOME is unset or not an absolute path. Empty when neither is known.
std::string default_history_path();

// The file's entries, oldest first, as valid UTF-8: bytes that are not are read as the console
// reads the device's text (Latin-1). A file that is not there yet is an empty history. Here and
// in append_history() the file is made the user's alone (mode 0600), also one left readable.
std::vector<std::string> load_history(const std::string& path, std::error_code& error);

// Adds `command` at the end, creating the file and its folders when missing. Keeps at least the
// newest `keep` entries. Fails with HistoryError::locked, adding nothing, when the lock is not
// had within `patience`.
std::error_code append_history(const std::string& path, std::string_view command, std::size_t keep,
                               std::chrono::milliseconds patience = history_lock_patience);

} // namespace vantle

template <> struct std::is_error_code_enum<vantle::HistoryError> : std::true_type {};
