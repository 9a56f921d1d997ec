// SPDX-License-Identifier: GPL-3.0-or-later
// A record that is not a regular file: a FIFO whose reader stops reading or goes away, standard
// output piped to another program, a terminal. The console goes on reading the device whatever
// the record's reader does.
#include "support/child_process.hpp"
#include "support/console_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "support/termios_check.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

// Lines of text, `size` bytes in all.
Bytes device_lines(std::size_t size) {
    Bytes bytes;
    for (int i = 0; bytes.size() < size; ++i) {
        const std::string line = "line " + std::to_string(i) + " of the flood\r\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(size);
    return bytes;
}

// Everything `fd` (non-blocking) has now.
std::string read_now(int fd) {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

// The device: a pty whose master writes as soon as the line takes its bytes, never waiting, so a
// console that stopped reading fails the test instead of hanging it.
struct Device {
    Device() { EXPECT_EQ(::fcntl(pty.master.get(), F_SETFL, O_RDWR | O_NONBLOCK), 0); }

    // Writes all of `bytes` as fast as the port is read; false if the console stopped reading:
    // the line holds a few dozen KiB, what is written is far more.
    bool writes(const Bytes& bytes) {
        std::size_t at = 0;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (at < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{pty.master.get(), POLLOUT, 0};
            if (::poll(&p, 1, 100) == 1) {
                const ssize_t n = ::write(pty.master.get(), bytes.data() + at, bytes.size() - at);
                if (n > 0)
                    at += static_cast<std::size_t>(n);
            }
        }
        return at == bytes.size();
    }
    // Once the console has the port: what comes before that it discards, as it must.
    bool opened() {
        return pump_until([&] { return test::at_line_settings(pty.slave.get()); }, 20s);
    }

    test::PtyPair pty;
};

using RecordPipe = test::ScratchDir;

// The real program, recording into a FIFO from its start.
TEST_F(RecordPipe, TheConsoleReadsOnWhenTheReaderStopsReadingOrGoes) {
    const struct {
        const char* name;
        bool reader_goes_first; // else it stops reading first, and goes after the flood
    } cases[] = {{"the reader stops reading, then goes", false}, {"the reader goes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fifo = dir / (c.reader_goes_first ? "goes" : "stops");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        unique_fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        Device device;
        test::ChildProcess console({VANTLE_CONSOLE_BINARY, "--record", fifo, "--record-format=raw",
                                    device.pty.slave_path});
        ASSERT_TRUE(device.opened());
        // While the reader keeps up, it gets the record.
        const Bytes first = device_lines(1000);
        ASSERT_TRUE(device.writes(first));
        std::string got;
        EXPECT_TRUE(pump_until([&] { return (got += read_now(reader.get())).size() >= 1000; }));
        EXPECT_EQ(got, std::string(first.begin(), first.end()));

        if (c.reader_goes_first)
            reader.reset();
        // Far more than a pipe holds: the port is read to its end all the same.
        EXPECT_TRUE(device.writes(device_lines(1 << 20)));
        EXPECT_TRUE(console.running());
        if (!c.reader_goes_first) {
            reader.reset();
            EXPECT_TRUE(device.writes(device_lines(1000)));
            EXPECT_TRUE(console.running());
        }
        EXPECT_EQ(console.end_with(SIGTERM), 0) << console.err();
    }
}

// Standard output piped to another program that keeps up: it gets the record.
TEST_F(RecordPipe, StandardOutputTakesTheRecord) {
    Device device;
    test::ChildProcess console({VANTLE_CONSOLE_BINARY, "--record", "/dev/stdout",
                                "--record-format=raw", device.pty.slave_path});
    ASSERT_TRUE(device.opened());
    const Bytes sent = device_lines(20000);
    ASSERT_TRUE(device.writes(sent));
    EXPECT_TRUE(console.wait_for_out(sent.size()));
    EXPECT_EQ(console.end_with(SIGTERM), 0) << console.err();
    EXPECT_EQ(console.out(), std::string(sent.begin(), sent.end()));
}

// In the window: one message, that says what happened.
class RecordPipeMessages : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        std::string pattern = ::testing::TempDir() + "vantle-record-pipe-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fifo = dir + "/fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
        // Counts what the console reads, beside the console's own handler.
        counting = port().signal_bytes().connect(
            [this](std::span<const std::uint8_t> bytes) { arrived += bytes.size(); });
        // As the program does.
        previous = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        std::signal(SIGPIPE, previous);
        ConsoleFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    // The device writes `bytes` in pieces, each read by the console before the next.
    void device_writes(const Bytes& bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            const std::size_t end = std::min(bytes.size(), at + 4096);
            const std::size_t expected = arrived + end - at;
            a.device_writes(Bytes(bytes.begin() + at, bytes.begin() + end));
            ASSERT_TRUE(pump_until([&] { return arrived == expected; }));
        }
    }

    std::string dir;
    std::string fifo;
    void (*previous)(int) = SIG_DFL;
    std::size_t arrived = 0; // bytes the console has read
    ScopedConnection counting;
};

TEST_F(RecordPipeMessages, AReaderThatLagsOrHasGoneStopsTheRecordWithOneMessage) {
    const struct {
        const char* name;
        bool reader_gone;
        const char* said;
    } cases[] = {
        {"a reader that stops reading", false, "fifo is not taking the record fast enough"},
        {"a reader that has gone", true, "Broken pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unique_fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(record().start_recording(fifo, RecordFormat::raw));
        if (c.reader_gone)
            reader.reset();
        device_writes(device_lines(1 << 20));
        EXPECT_FALSE(record().recording());
        EXPECT_EQ(window().status().get_text().find("Recording"), std::string::npos);
        const auto said = messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
        dismiss_messages();
        // Said once: the record is off, and what comes next is only shown.
        device_writes(device_lines(100000));
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(RecordPipeMessages, ATerminalIsRefused) {
    EXPECT_FALSE(record().start_recording(b.slave_path, RecordFormat::text));
    EXPECT_FALSE(record().recording());
    const auto said = messages();
    ASSERT_EQ(said.size(), 1u);
    // Named whole: its last part alone ("3") would say nothing.
    EXPECT_TRUE(said[0].starts_with("Cannot record to \"" + b.slave_path + "\" It is a terminal"))
        << said[0];
    EXPECT_EQ(said[0].find("The system said"), std::string::npos) << said[0];
    device_writes(device_lines(100));
    EXPECT_TRUE(b.device_drain(50ms).empty());
}

} // namespace
} // namespace vantle
