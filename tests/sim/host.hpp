// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The host's half of the wire, written out in the tests from the byte layout, so the device is
// checked against frames it did not build itself. Block frames use zlib's crc32.

#include "sim/checksum.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace vantle::sim::host {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Checked against the worked frames by the command line tests before anything relies on it.
inline Bytes line_frame(std::string_view text) {
    Bytes frame = bytes(text);
    const std::uint16_t sum = command_checksum(frame);
    frame.push_back(0x0A);
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    return frame;
}

inline Bytes block_frame(std::uint16_t header_block, std::span<const std::uint8_t> data) {
    const auto length = static_cast<std::uint16_t>(data.size());
    Bytes frame{0x43, static_cast<std::uint8_t>(header_block & 0xFF),
                static_cast<std::uint8_t>(header_block >> 8),
                static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    std::copy(data.begin(), data.end(), std::back_inserter(frame));
    // The CRC covers the header and the data, not the marker.
    const uLong crc =
        ::crc32(::crc32(0L, Z_NULL, 0), frame.data() + 1, static_cast<uInt>(frame.size() - 1));
    for (int shift = 0; shift < 32; shift += 8)
        frame.push_back(static_cast<std::uint8_t>(crc >> shift));
    return frame;
}

// What a correct host sends for a request of block n: the bytes from n * 512 on, at most 512,
// none for a negative n; the header holds n's bits 0..15.
inline Bytes answer(const Bytes& file, std::int64_t n) {
    std::span<const std::uint8_t> data;
    if (n >= 0 && static_cast<std::uint64_t>(n) * 512 < file.size()) {
        const std::size_t offset = static_cast<std::size_t>(n) * 512;
        data = std::span(file).subspan(offset, std::min<std::size_t>(512, file.size() - offset));
    }
    return block_frame(static_cast<std::uint16_t>(n), data);
}

// File contents that differ from block to block, so a block stored at the wrong place shows.
inline Bytes file_of(std::size_t size) {
    Bytes file(size);
    for (std::size_t i = 0; i < size; ++i)
        file[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
    return file;
}

// Reads the host's side into `seen` until `want` is in it, the other end is gone, or the
// deadline (only ever reached when something is broken) passes; returns `seen`.
inline const std::string& read_until(int fd, std::string_view want, std::string& seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = (p.revents & POLLIN) ? ::read(fd, buffer, sizeof buffer) : 0;
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

inline std::string read_until(int fd, std::string_view want) {
    std::string seen;
    return read_until(fd, want, seen);
}

// Takes the first "\r\n"-ended line out of `pending`.
inline std::optional<std::string> next_line(std::string& pending) {
    const std::size_t end = pending.find("\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 2);
    return line;
}

} // namespace vantle::sim::host
