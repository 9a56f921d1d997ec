// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/unique_fd.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <system_error>

namespace vantle {

// The errno of the call that has just failed.
inline std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Every descriptor the console reads or writes on the main loop (the port, the record) is opened
// here and stays non-blocking until it is closed: a read with nothing there yet and a write the
// other end cannot take now fail with EAGAIN at once, so no peer can stop the window. Nothing
// changes the flags afterwards; F_SETFL would replace them all. Never our controlling terminal,
// closed on exec. Empty on failure, with errno set.
unique_fd open_nonblocking(const std::string& path, int flags, mode_t mode = 0);

// Writes every byte, retrying after EINTR and continuing after short writes. On a non-blocking
// descriptor a write the other end cannot take fails with EAGAIN, what went before it written.
std::error_code write_all(int fd, std::span<const std::uint8_t> bytes);

// One read of at most bytes.size(). EINTR is retried; `error` holds any other failure (EAGAIN
// included, so the caller can tell "nothing yet" from "gone"). Returns the count, 0 at end.
std::size_t read_some(int fd, std::span<std::uint8_t> bytes, std::error_code& error);

// Reads from `offset` until `bytes` is full or the file ends (EINTR retried, short reads
// continued). Returns the count; `error` holds a failure, in which case nothing read counts.
std::size_t read_at(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                    std::error_code& error);

} // namespace vantle
