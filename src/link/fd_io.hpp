#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace vantle {

// Writes every byte, retrying after EINTR and continuing after short writes.
std::error_code write_all(int fd, std::span<const std::uint8_t> bytes);

// One read of at most bytes.size(). EINTR is retried; `error` holds any other failure (EAGAIN
// included, so the caller can tell "nothing yet" from "gone"). Returns the count, 0 at end.
std::size_t read_some(int fd, std::span<std::uint8_t> bytes, std::error_code& error);

} // namespace vantle

namespace vantle {

// Reads from `offset` until `bytes` is full or the file ends (EINTR retried, short reads
// continued). Returns the count; `error` holds a failure, in which case nothing read counts.
std::size_t read_at(int fd, std::span<std::uint8_t> bytes, std::int64_t offset,
                    std::error_code& error);

} // namespace vantle

#include <string>

namespace vantle {

// Writes `bytes` to the file at `path`, replacing what it held (created with mode 0666 less the
// umask when missing).
std::error_code write_file(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace vantle
