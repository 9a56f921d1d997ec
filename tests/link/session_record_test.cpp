// SPDX-License-Identifier: GPL-3.0-or-later
// A record that is not a regular file: a FIFO whose reader lags or has gone, a terminal.
#include "link/fd_io.hpp"
#include "link/session_record.hpp"
#include "support/pty_pair.hpp"
#include "support/scratch_dir.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;

class RecordIntoAFifo : public test::ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        reader.reset(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(reader);
        // As the program does: a reader that has gone is a failed write, not the end.
        previous = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        std::signal(SIGPIPE, previous);
        ScratchDir::TearDown();
    }

    // Everything the reader can read now.
    std::string drain() {
        std::string got;
        std::uint8_t buffer[65536];
        std::error_code error;
        while (const std::size_t n = read_some(reader.get(), buffer, error))
            got.append(buffer, buffer + n);
        return got;
    }

    std::string fifo;
    unique_fd reader;
    void (*previous)(int) = SIG_DFL;
};

// Writes lines of the device's text until the record refuses one, at most 4 MiB: far more than a
// pipe holds. Returns the refusal and what was offered.
std::pair<std::error_code, std::string> write_until_refused(SessionRecord& record) {
    std::string offered;
    for (int i = 0; offered.size() < (4u << 20); ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(100, '.') + "\n";
        offered += line;
        const std::error_code error =
            record.format() == RecordFormat::raw
                ? record.write_bytes(
                      {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()})
                : record.write_text(line);
        if (error)
            return {error, offered};
    }
    return {{}, offered};
}

// A reader that does not read: the write that the pipe cannot take returns at once with its own
// error, and what went before it reaches the reader whole and in order.
TEST_F(RecordIntoAFifo, WhoseReaderDoesNotReadRefusesAtOnce) {
    for (const RecordFormat format : {RecordFormat::raw, RecordFormat::text}) {
        SCOPED_TRACE(record_format_name(format));
        SessionRecord record;
        ASSERT_FALSE(record.open(fifo, format));
        auto writing = std::async(std::launch::async, [&] { return write_until_refused(record); });
        const bool returned = writing.wait_for(20s) == std::future_status::ready;
        // A write that waits for the reader is let go, so that the test fails rather than hangs.
        std::string got;
        while (writing.wait_for(0s) != std::future_status::ready)
            got += drain();
        EXPECT_TRUE(returned) << "the write waited for the reader";
        const auto [error, offered] = writing.get();
        EXPECT_EQ(error, RecordError::not_keeping_up) << error.message();
        got += drain();
        ASSERT_FALSE(got.empty());
        if (format == RecordFormat::raw) {
            EXPECT_TRUE(offered.starts_with(got)) << got.size() << " bytes";
        }
    }
}

// A reader that has gone: EPIPE, as from any file that stops taking writes, and the test's
// process is still here to see it.
TEST_F(RecordIntoAFifo, WhoseReaderHasGoneFailsWithABrokenPipe) {
    SessionRecord record;
    ASSERT_FALSE(record.open(fifo, RecordFormat::raw));
    const std::vector<std::uint8_t> bytes = {'o', 'n', 'e', '\n'};
    ASSERT_FALSE(record.write_bytes(bytes));
    EXPECT_EQ(drain(), "one\n");
    reader.reset();
    EXPECT_EQ(record.write_bytes(bytes), std::errc::broken_pipe);
    EXPECT_FALSE(record.close());
}

// A terminal is refused before anything reaches it: it would be the input of the device behind.
TEST(RecordIntoATerminal, IsRefused) {
    test::PtyPair pty;
    for (const RecordFormat format : {RecordFormat::raw, RecordFormat::text}) {
        SessionRecord record;
        const std::error_code error = record.open(pty.slave_path, format);
        EXPECT_EQ(error, RecordError::terminal);
        EXPECT_NE(error.message().find("terminal"), std::string::npos) << error.message();
        EXPECT_FALSE(record.is_open());
        EXPECT_FALSE(record.write_bytes(std::vector<std::uint8_t>{'x'}));
        EXPECT_FALSE(record.write_text("x\n"));
    }
    EXPECT_TRUE(pty.device_drain(50ms).empty());
}

} // namespace
} // namespace vantle
