// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <vector>

namespace vantle {

// Bytes on their way to the port, in order. A device that stops reading fills the line's buffer;
// rather than block the whole program in write(), what does not fit waits here and goes out when
// the port can take it again, so nothing is lost or reordered and the window stays alive.
class OutputQueue {
public:
    void push(std::span<const std::uint8_t> bytes);
    bool empty() const { return m_head == m_bytes.size(); }
    std::size_t size() const { return m_bytes.size() - m_head; }
    // What the buffer holds, sent head included: at most twice size(), or size() and a few KiB.
    std::size_t stored() const { return m_bytes.size(); }
    void clear();

    // Writes as much as `fd` takes now; `fd` is non-blocking (open_nonblocking), so this never
    // waits. EINTR is retried. Returns the failure, if any; a full line (EAGAIN) is not a
    // failure, the rest simply stays queued.
    std::error_code flush(int fd);

private:
    // Below this the sent head stays: moving a few bytes after every short write costs more.
    static constexpr std::size_t min_compaction = 4096;
    void drop_sent();

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_head = 0;
};

} // namespace vantle
