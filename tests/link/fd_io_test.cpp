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

// A pty takes only a few KiB at a time, so a large write goes through many short writes.
TEST(FdIo, WriteAllDeliversEveryByteThroughShortWrites) {
    test::PtyPair pty;
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error);

    std::vector<std::uint8_t> payload(1 << 20);
    std::mt19937 rng(7);
    for (auto& b : payload)
        b = static_cast<std::uint8_t>(rng());

    std::vector<std::uint8_t> received;
    std::thread device([&] { received = pty.device_reads(payload.size(), 10s); });
    EXPECT_FALSE(write_all(port.fd.get(), payload));
    device.join();
    EXPECT_EQ(received, payload);
}

TEST(FdIo, ReadSomeTellsEndAndFailureApart) {
    test::PtyPair pty;
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error);
    pty.device_writes("hi");
    std::uint8_t buf[16];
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
