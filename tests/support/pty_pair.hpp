// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/unique_fd.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vantle::test {

// A pseudo-terminal: the slave plays the serial port, the master plays the device. A descriptor
// of the slave stays open so bytes queued before the console opens the port are kept.
struct PtyPair {
    PtyPair();
    unique_fd master;
    unique_fd slave;
    std::string slave_path;

    // Writes all of `bytes` to the master.
    void device_writes(const std::vector<std::uint8_t>& bytes) const;
    void device_writes(const std::string& text) const;
    // Reads from the master until `count` bytes have come or `timeout` has passed.
    std::vector<std::uint8_t> device_reads(std::size_t count,
                                           std::chrono::milliseconds timeout) const;
    // Everything the master can read right now and until `quiet` passes with nothing new.
    std::vector<std::uint8_t> device_drain(std::chrono::milliseconds quiet) const;

    // How many bytes wait in the slave's input queue, not yet read by the port's user.
    std::size_t queued_for_port() const;
    // Waits, without running the main loop, until at least `count` bytes written by the device
    // have reached the slave's input queue (the pty moves them over asynchronously).
    bool wait_until_queued(std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
};

} // namespace vantle::test
