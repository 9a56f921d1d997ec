#include "link/output_queue.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantle {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

} // namespace

void OutputQueue::push(std::span<const std::uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void OutputQueue::clear() {
    m_bytes.clear();
    m_head = 0;
}

void OutputQueue::drop_sent() {
    // Once the sent head is at least half of what is stored, moving the rest down costs no more
    // than the writes that made the head, so a device that always lags a little cannot make the
    // buffer grow without bound.
    if (m_head == m_bytes.size()) {
        clear();
    } else if (m_head >= min_compaction && m_head * 2 >= m_bytes.size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_head));
        m_head = 0;
    }
}

std::error_code OutputQueue::flush(int fd) {
    if (empty())
        return {};
    // The port's reads wait for data, so writes are made non-blocking only for this moment. The
    // flag belongs to the open file, which nothing else uses while this runs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return last_error();
    const bool toggle = !(flags & O_NONBLOCK);
    if (toggle && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return last_error(); // a blocking write could freeze the program: write nothing
    std::error_code error;
    while (!empty()) {
        const ssize_t n = ::write(fd, m_bytes.data() + m_head, size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                error = last_error();
            break;
        }
        m_head += static_cast<std::size_t>(n);
    }
    if (toggle && ::fcntl(fd, F_SETFL, flags) < 0 && !error)
        error = last_error();
    drop_sent();
    return error;
}

} // namespace vantle
