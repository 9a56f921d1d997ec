#include "link/output_queue.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantle {

void OutputQueue::push(std::span<const std::uint8_t> bytes) {
    if (empty())
        clear();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void OutputQueue::clear() {
    m_bytes.clear();
    m_head = 0;
}

std::error_code OutputQueue::flush(int fd) {
    if (empty())
        return {};
    // The port's reads wait for data, so writes are made non-blocking only for this moment. The
    // flag belongs to the open file, which nothing else uses while this runs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return {errno, std::generic_category()};
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::error_code error;
    while (!empty()) {
        const ssize_t n = ::write(fd, m_bytes.data() + m_head, size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                error.assign(errno, std::generic_category());
            break;
        }
        m_head += static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_SETFL, flags);
    if (empty())
        clear();
    return error;
}

} // namespace vantle
