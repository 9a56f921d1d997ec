// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files the console keeps for itself (its settings, its command history) and the text it
// saves. Whatever the user has put at their paths, nothing here can hold up the window or change
// what the user did not give it:
// - A file is opened so that the open cannot wait (O_NONBLOCK), and only a regular file is used:
//   a named pipe, a device or a folder is refused with an error that says what it is, before it
//   is even opened, and once more from the open descriptor (fstat), in case it changed between.
// - A link is followed to the file it leads to, and that file is written; the link stays. A
//   file put in place of another is put where the link leads.
// - A link (or the path itself) that leads to /dev/null means that nothing is kept there.

#include "link/unique_fd.hpp"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <system_error>

namespace vantle {

// Why a file is refused, besides the system's own errors.
enum class FileError {
    folder = 1,
    named_pipe,
    device,
    socket,
    not_regular, // none of the above, and no regular file either
    locked,      // another program holds the file's lock
};
const std::error_category& file_category();
std::error_code make_error_code(FileError error);

// $VARIABLE/vantle-console/NAME, or ~/IN_HOME/vantle-console/NAME when VARIABLE is unset or not
// an absolute path (XDG_CONFIG_HOME and .config, XDG_STATE_HOME and .local/state). Empty when
// neither is known.
std::string xdg_file_path(const char* variable, const char* in_home, const char* name);

// Makes `folder` and those above it that are missing, each for the user alone (0700).
std::error_code make_folders(const std::string& folder);

// Whether `path`, links followed, is /dev/null.
bool leads_to_null_device(const std::string& path);

// Where `path` leads: the links at its end followed, each relative one from its own folder, up
// to the first that is no link or is not there yet (a file to be made). ELOOP for links that go
// round.
std::string where_it_leads(const std::string& path, std::error_code& error);

// Opens the regular file at `path` (links followed) with `flags`, never waiting, never as the
// controlling terminal, closed on exec. With O_CREAT a file that is made gets `mode` (less the
// umask). Anything else than a regular file is refused with its FileError. Empty on failure.
unique_fd open_regular_file(const std::string& path, int flags, mode_t mode,
                            std::error_code& error);

// As open_regular_file(), then the file's lock, without waiting (FileError::locked when another
// program has it). The file that is locked is the one the path names once the lock is had: one
// that another program put in place of it meanwhile is opened again.
unique_fd open_locked_file(const std::string& path, int flags, mode_t mode, std::error_code& error);

// A file of the console's own, open to be changed under its lock.
struct FileToChange {
    unique_fd fd;         // open and locked; empty on failure
    std::string path;     // where the path given leads (where_it_leads())
    std::string contents; // what it held
};
// The folders above `path` made when missing (make_folders()), its links followed, the file they
// lead to opened and locked as open_locked_file() does with `flags` and `mode`, and read whole.
FileToChange open_to_change(const std::string& path, int flags, mode_t mode,
                            std::error_code& error);

// Takes away the group's and others' access to the file open at `fd`, when it is a regular file
// the user owns; any other is left as it is.
void make_private(int fd);

// What the file holds from its start.
std::string read_whole_file(int fd, std::error_code& error);

// Writes `contents` to a new file beside `path` with `mode`, then puts it in place of `path` in
// one step, so that a reader (or a crash) finds the old file or the new one whole. `path` is where
// the file is, links followed already (where_it_leads()). Its data is not forced to the disk
// (no fsync) here: that could hold up the window for seconds.
std::error_code replace_file(const std::string& path, std::string_view contents, mode_t mode);

// Writes `contents` into the regular file at `path` (links followed), in place, making it with
// mode 0666 (less the umask) when it is missing.
std::error_code write_regular_file(const std::string& path, std::string_view contents);

} // namespace vantle

template <> struct std::is_error_code_enum<vantle::FileError> : std::true_type {};
