// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_port.hpp"
#include "support/pty_pair.hpp"
#include "support/scratch_dir.hpp"
#include "support/termios_check.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

using test::make_distinctive;
using test::same_line;
using test::settings_of;

TEST(SerialPort, OpensAt57600RawNonBlockingAndWithoutSignal) {
    PtyPair pty;
    make_distinctive(pty.slave.get());
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(port.fd);

    const termios applied = settings_of(pty.slave.get());
    EXPECT_EQ(applied.c_cflag, tcflag_t(B57600 | CS8 | CLOCAL | CREAD));
    EXPECT_EQ(applied.c_cflag, tcflag_t(014261));
    EXPECT_EQ(applied.c_iflag, tcflag_t(IGNPAR));
    EXPECT_EQ(applied.c_oflag, 0u);
    EXPECT_EQ(applied.c_lflag, 0u);
    EXPECT_EQ(applied.c_cc[VMIN], 1);
    EXPECT_EQ(applied.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&applied), speed_t(B57600));

    const int flags = ::fcntl(port.fd.get(), F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, O_NONBLOCK);
    EXPECT_EQ(flags & O_ASYNC, 0);
    EXPECT_EQ(::fcntl(port.fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    // With O_ASYNC on, this byte would raise SIGIO and end the test process.
    pty.device_writes("x");
    ASSERT_TRUE(pty.wait_until_queued(1));
    char c = 0;
    ASSERT_EQ(::read(port.fd.get(), &c, 1), 1);
    EXPECT_EQ(c, 'x');
}

TEST(SerialPort, DiscardsInputQueuedBeforeTheOpen) {
    PtyPair pty;
    pty.device_writes("stale bytes");
    ASSERT_TRUE(pty.wait_until_queued(11));
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error);
    pty.device_writes("fresh");
    ASSERT_TRUE(pty.wait_until_queued(5));
    char buf[64] = {};
    const ssize_t n = ::read(port.fd.get(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "fresh");
}

TEST(SerialPort, SavesAndRestoresTheEarlierSettings) {
    PtyPair pty;
    const termios before = make_distinctive(pty.slave.get());
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error);
    ASSERT_TRUE(port.saved_settings);
    EXPECT_TRUE(same_line(*port.saved_settings, before));
    EXPECT_FALSE(restore_port_settings(port.fd.get(), port.saved_settings));
    EXPECT_TRUE(same_line(settings_of(pty.slave.get()), before));
}

TEST(SerialPort, ReportsWhyAPortCannotBeOpened) {
    std::error_code error;
    OpenedPort port = open_port("/nonexistent/vantle-port", error);
    EXPECT_FALSE(port.fd);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

using NotATerminal = test::ScratchDir;

// Nodes that open but are no terminal are refused before anything is read from them.
TEST_F(NotATerminal, IsRefusedUnread) {
    const std::string fifo = dir / "fifo";
    const std::string file = dir / "file";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(file) << "not the device\n";
    // The FIFO holds a byte; it must still be there after the refusal.
    const unique_fd fifo_end(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_EQ(::write(fifo_end.get(), "x", 1), 1);
    for (const std::string& path : {std::string("/dev/zero"), fifo, file}) {
        SCOPED_TRACE(path);
        std::error_code error;
        OpenedPort port = open_port(path, error);
        EXPECT_FALSE(port.fd);
        EXPECT_EQ(error, std::errc::inappropriate_io_control_operation);
    }
    char byte = 0;
    EXPECT_EQ(::read(fifo_end.get(), &byte, 1), 1);
    EXPECT_EQ(byte, 'x');
}

// A port is one program's at a time: a second open is refused while the first holds it, and
// the lock goes with the first one's descriptor.
TEST(SerialPort, IsRefusedWhileAnotherHoldsIt) {
    PtyPair pty;
    std::error_code error;
    OpenedPort first = open_port(pty.slave_path, error);
    ASSERT_FALSE(error) << error.message();
    // Another program that honours the lock cannot take it either.
    const unique_fd other(::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);

    const termios holders = make_distinctive(pty.slave.get());
    OpenedPort second = open_port(pty.slave_path, error);
    EXPECT_EQ(error, PortError::held_elsewhere);
    EXPECT_EQ(error.message(), "In use by another program");
    EXPECT_FALSE(second.fd);
    // The refused open left the holder's port alone.
    EXPECT_TRUE(same_line(settings_of(pty.slave.get()), holders));

    first.fd.reset();
    second = open_port(pty.slave_path, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(second.fd);
}

} // namespace
} // namespace vantle
