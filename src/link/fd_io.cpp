// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/fd_io.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace vantle {

// Opens, reads and writes descriptors, retrying reads and writes that a signal interrupts so that
// callers never see EINTR from them. Other failures come back as error codes, EAGAIN among them.
unique_fd open_nonblocking(const std::string& path, int flags, mode_t mode) {
    return unique_fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
}

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        // After a short write only the rest remains: with 10 bytes given and 4 taken, the next
        // round writes the last 6.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::size_t read_some(int fd, std::span<std::uint8_t> bytes, std::error_code& error) {
    error.clear();
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        // Zero returns here as well, with `error` clear, which is how the caller recognises the
        // end.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            error = last_error();
            return 0;
        }
    }
}

std::size_t read_at(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                    std::error_code& error) {
    error.clear();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the descriptor's own position alone, so both the buffer and the offset must
        // be moved on by `done`.
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = last_error();
            return 0;
        }
        // The file ended early: the count is then less than bytes.size() and no error is set.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace vantle
