// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptors the main loop reads and writes, the port and the record, are non-blocking from
// their open to their close, whatever is done with them in between.
#include "link/output_queue.hpp"
#include "link/serial_port.hpp"
#include "link/session_record.hpp"
#include "support/pty_pair.hpp"
#include "support/scratch_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantle {
namespace {

bool nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

TEST(NonBlocking, ThePortAfterItsOpenAFlushAndARestore) {
    test::PtyPair pty;
    std::error_code error;
    OpenedPort port = open_port(pty.slave_path, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(nonblocking(port.fd.get())) << "after the open";

    // More than the line takes while the device reads nothing: the flush returns with the rest
    // still queued.
    OutputQueue queue;
    queue.push(std::vector<std::uint8_t>(256 * 1024, 'x'));
    EXPECT_FALSE(queue.flush(port.fd.get()));
    EXPECT_FALSE(queue.empty());
    EXPECT_TRUE(nonblocking(port.fd.get())) << "after a flush";

    ASSERT_TRUE(port.saved_settings);
    EXPECT_FALSE(restore_port_settings(port.fd.get(), port.saved_settings));
    EXPECT_TRUE(nonblocking(port.fd.get())) << "after a restore";
}

using RecordDescriptor = test::ScratchDir;

TEST_F(RecordDescriptor, AfterItsOpenAndItsWrites) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const unique_fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    const std::uint8_t bytes[] = {'o', 'n', 'e', '\n'};
    for (const std::string& path : {std::string(dir / "session.raw"), fifo}) {
        for (const RecordFormat format : {RecordFormat::raw, RecordFormat::text}) {
            SCOPED_TRACE(path + " " + record_format_name(format));
            SessionRecord record;
            ASSERT_FALSE(record.open(path, format));
            EXPECT_TRUE(nonblocking(record.fd())) << "after the open";
            EXPECT_FALSE(record.write_bytes(bytes));
            EXPECT_FALSE(record.write_text("one\n"));
            EXPECT_TRUE(nonblocking(record.fd())) << "after its writes";
        }
    }
}

} // namespace
} // namespace vantle
