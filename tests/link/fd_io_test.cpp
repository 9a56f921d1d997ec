// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/fd_io.hpp"
#include "link/serial_port.hpp"
#include "support/pty_pair.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace vantle {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> payload_of(std::size_t size) {
    std::vector<std::uint8_t> payload(size);
    std::mt19937 rng(7);
    for (auto& b : payload)
        b = static_cast<std::uint8_t>(rng());
    return payload;
}

// A pty takes only a few KiB at a time, so a large write goes through many short writes.
TEST(FdIo, WriteAllDeliversEveryByteThroughShortWrites) {
    test::PtyPair pty;
    const std::vector<std::uint8_t> payload = payload_of(1 << 20);
    std::vector<std::uint8_t> received;
    std::thread device([&] { received = pty.device_reads(payload.size(), 10s); });
    // The pair's own descriptor of the slave: one that waits for the device to read.
    EXPECT_FALSE(write_all(pty.slave.get(), payload));
    device.join();
    EXPECT_EQ(received, payload);
}

// The port is non-blocking: with nobody reading, write_all returns rather than wait, and what it
// wrote before that is what the device gets first.
TEST(FdIo, WriteAllOnANonBlockingPortStopsWhereTheLineIsFull) {
    test::PtyPair pty;
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error);
    const std::vector<std::uint8_t> payload = payload_of(1 << 20);
    EXPECT_EQ(write_all(port.fd.get(), payload), std::errc::resource_unavailable_try_again);
    const std::vector<std::uint8_t> received = pty.device_drain(100ms);
    ASSERT_FALSE(received.empty());
    ASSERT_LT(received.size(), payload.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), payload.begin()));
}

TEST(FdIo, ReadSomeTellsEndAndFailureApart) {
    test::PtyPair pty;
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error);
    std::uint8_t buf[16];
    EXPECT_EQ(read_some(port.fd.get(), buf, error), 0u);
    EXPECT_EQ(error, std::errc::resource_unavailable_try_again) << "nothing yet";

    pty.device_writes("hi");
    ASSERT_TRUE(pty.wait_until_queued(2));
    EXPECT_EQ(read_some(port.fd.get(), buf, error), 2u);
    EXPECT_FALSE(error);

    // The device is unplugged: a hung-up tty reads as its end (0) or fails with EIO.
    pty.master.reset();
    EXPECT_EQ(read_some(port.fd.get(), buf, error), 0u);
    EXPECT_TRUE(!error || error == std::errc::io_error) << error.message();

    EXPECT_EQ(write_all(-1, std::vector<std::uint8_t>{1}), std::errc::bad_file_descriptor);
}

} // namespace
} // namespace vantle
