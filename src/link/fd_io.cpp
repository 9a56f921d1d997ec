#include "link/fd_io.hpp"

#include <cerrno>
#include <unistd.h>

namespace vantle {

std::error_code write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {errno, std::generic_category()};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::size_t read_some(int fd, std::span<std::uint8_t> bytes, std::error_code& error) {
    error.clear();
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            error.assign(errno, std::generic_category());
            return 0;
        }
    }
}

} // namespace vantle
