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
