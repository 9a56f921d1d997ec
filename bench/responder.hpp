// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The least a host can do to send a file, beside which the console's time is measured.
#include "link/fd_io.hpp"
#include "link/unique_fd.hpp"
#include "sim/host.hpp"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace vantle::bench {

// The minimal host: announces the file on `line`, then reads "send N" lines and writes each
// block's frame, until "ack". False when the device cancels or the line fails or falls silent.
inline bool respond(int line, const std::filesystem::path& path, std::int64_t size) {
    const unique_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::string announcement = "rcv " + path.filename().string() + " " + std::to_string(size);
    if (!file || write_all(line, sim::host::line_frame(announcement)))
        return false;
    std::string pending;
    char buffer[4096];
    std::uint8_t data[512];
    for (;;) {
        pollfd p{line, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        const ssize_t n = ::read(line, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        while (const auto reply = sim::host::next_line(pending)) {
            if (reply->starts_with("ack"))
                return true;
            if (reply->starts_with("can"))
                return false;
            if (!reply->starts_with("send "))
                continue;
            const long long block = std::strtoll(reply->c_str() + 5, nullptr, 10);
            ssize_t length = 0;
            if (block >= 0)
                length = ::pread(file.get(), data, sizeof data, block * 512);
            if (length < 0 ||
                write_all(line, sim::host::block_frame(static_cast<std::uint16_t>(block),
                                                       {data, static_cast<std::size_t>(length)})))
                return false;
        }
    }
}

} // namespace vantle::bench
