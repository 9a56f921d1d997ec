// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/output_queue.hpp"

#include "link/fd_io.hpp"

#include <unistd.h>

namespace vantle {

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
    drop_sent();
    return error;
}

} // namespace vantle
