/*
 * Runs the simulated device on the master end of a pseudo-terminal while the test acts as host on
 * the slave end. The device works in its own thread, so a test waits for text on the line or for
 * an event through wait_for() before it checks a result. The cases cover the greeting and echo, a
 * transfer over lines that cut or slow the bytes, a pause in reading, and the loss of either end.
 */
#include "host.hpp"
#include "link/fd_io.hpp"
#include "sim/device.hpp"
#include "support/pty_pair.hpp"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>

namespace vantle::sim {
namespace {

using namespace host;
using namespace std::chrono_literals;
using Kind = Event::Kind;

constexpr auto deadline = 10s; // only ever reached when something is broken

// Without a text, any event of the kind matches.
bool has(const std::vector<Event>& events, Kind kind, std::string_view text = {}) {
    return std::any_of(events.begin(), events.end(), [&](const Event& e) {
        return e.kind == kind && (text.empty() || e.text == text);
    });
}

// The greeting stays on here: reading it shows that the started device is writing to the line.
Options quiet_options() {
    Options options;
    options.receive_dir.clear();
    return options;
}

// write_all() gives a false value on success. A failed ASSERT leaves only this helper, not the
// test that called it.
void host_writes(int fd, const Bytes& frame) {
    ASSERT_FALSE(write_all(fd, frame));
}

TEST(Device, GreetsEchoesAndPrintsInOrder) {
    test::PtyPair pty;
    Device device(std::move(pty.master), quiet_options());
    device.start();
    std::string seen;
    EXPECT_EQ(read_until(pty.slave.get(), "\r\n", seen), "Vantle simulator ready\r\n");
    host_writes(pty.slave.get(), line_frame("hello"));
    // The note must not be written before the echo of "hello", so the test first waits until the
    // command has been handled.
    ASSERT_TRUE(
        device.wait_for([](const auto& e) { return has(e, Kind::command_ok, "hello"); }, deadline));
    device.write_text("note\r\n");
    seen.clear();
    EXPECT_EQ(read_until(pty.slave.get(), "note\r\n", seen), "hello\r\nnote\r\n");
}

// Returns void because ASSERT macros need it. The buffer seen lives outside the loop, since one
// read may bring more than the line being looked for and the rest belongs to the next round.
void serve_a_transfer(const test::PtyPair& pty, Device& device) {
    std::string greeting;
    EXPECT_EQ(read_until(pty.slave.get(), "\r\n", greeting), "Vantle simulator ready\r\n");
    const Bytes file = file_of(1300);
    host_writes(pty.slave.get(), line_frame("rcv notes.txt 1300"));
    std::string seen;
    std::vector<std::int64_t> requests;
    for (;;) {
        read_until(pty.slave.get(), "\r\n", seen);
        const auto line = next_line(seen);
        ASSERT_TRUE(line) << "device fell silent";
        if (*line == "ack")
            break;
        if (line->starts_with("send ")) {
            requests.push_back(std::stoll(line->substr(5)));
            host_writes(pty.slave.get(), answer(file, requests.back()));
        }
    }
    EXPECT_EQ(requests, (std::vector<std::int64_t>{0, 1, 2}));
    // "ack" can reach the host before the device's thread has noted the end, so received_file() is
    // read only after that event.
    ASSERT_TRUE(device.wait_for([](const auto& e) { return has(e, Kind::transfer_ended, "ack"); },
                                deadline));
    EXPECT_EQ(device.received_file(), file);
}

// Whole, and delivered as a line delivers it: cut into pieces, paced, or both.
TEST(Device, ServesATransferOverThePtyHoweverTheLineDeliversIt) {
    const struct {
        const char* name;
        unsigned baud;
        bool split;
        std::uint64_t seed;
    } lines[] = {{"whole", 0, false, 1},
                 {"split", 0, true, 1},
                 {"split, another seed", 0, true, 2},
                 {"paced", 576000, false, 1},
                 {"paced and split", 576000, true, 3}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name);
        // A new terminal and device for each row, so no leftover bytes reach the next one.
        test::PtyPair pty;
        Options options = quiet_options();
        options.baud = l.baud;
        options.split = l.split;
        options.seed = l.seed;
        Device device(std::move(pty.master), options);
        device.start();
        serve_a_transfer(pty, device);
    }
}

TEST(Device, PausedReadingLetsTheHostsWritesBlock) {
    test::PtyPair pty;
    Device device(std::move(pty.master), quiet_options());
    device.start();
    device.pause_reading(true);

    const int host = pty.slave.get();
    const int flags = ::fcntl(host, F_GETFL);
    // Without this, the write that finds the buffer full would block for good, because the paused
    // device never empties it.
    ASSERT_EQ(::fcntl(host, F_SETFL, flags | O_NONBLOCK), 0);
    const Bytes frame = line_frame("x");
    std::size_t written = 0;
    bool blocked = false;
    // Far more than a pty buffers; a pty can refuse a write for a moment even while its reader
    // keeps up, so what shows the pause is that nothing has been read once the writes block.
    while (!blocked && written < (64u << 20)) {
        // A write may take only part of a frame, so the next one continues where it stopped. The
        // frame has 4 bytes; after 4095 bytes, at is 3 and the last checksum byte comes next.
        const std::size_t at = written % frame.size();
        const ssize_t n = ::write(host, frame.data() + at, frame.size() - at);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else
            blocked = n < 0 && errno == EAGAIN;
    }
    ASSERT_TRUE(blocked) << written << " bytes went in without the device reading";
    EXPECT_FALSE(has(device.events(), Kind::command_ok)) << "read while paused";
    // Back to blocking writes, so that the rest of a cut frame can wait for room. Reading has to
    // resume before that write, or it could wait forever.
    ASSERT_EQ(::fcntl(host, F_SETFL, flags), 0);

    device.pause_reading(false);
    // Finish the frame the full buffer cut short, if any.
    const std::size_t at = written % frame.size();
    if (at != 0)
        host_writes(host, Bytes(frame.begin() + static_cast<std::ptrdiff_t>(at), frame.end()));
    // Rounded up to count the frame finished above: 4095 bytes written make (4095 + 3) / 4 = 1024
    // lines. The exact match shows that the pause lost and doubled nothing.
    const std::size_t lines = (written + frame.size() - 1) / frame.size();
    EXPECT_TRUE(device.wait_for(
        [lines](const auto& e) {
            return static_cast<std::size_t>(std::count_if(e.begin(), e.end(), [](const Event& x) {
                       return x.kind == Kind::command_ok;
                   })) == lines;
        },
        deadline));
    EXPECT_FALSE(has(device.events(), Kind::command_bad));
}

TEST(Device, UnplugHangsUpTheHost) {
    test::PtyPair pty;
    Device device(std::move(pty.master), quiet_options());
    device.start();
    device.unplug();
    // poll() reports POLLHUP without being asked for it. The unread greeting may set POLLIN as
    // well, so only the one bit is tested.
    pollfd p{pty.slave.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(deadline).count())), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
}

TEST(Device, OutlivesTheHostClosingAndReopeningTheLine) {
    test::PtyPair pty;
    Device device(std::move(pty.master), quiet_options());
    device.start();
    pty.slave.reset();
    // Waiting for the hang-up before opening again makes sure the device has seen the line closed;
    // a quick reopening could hide it.
    ASSERT_TRUE(device.wait_for([](const auto& e) { return has(e, Kind::hangup); }, deadline));

    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const unique_fd host(::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(host);
    host_writes(host.get(), line_frame("back"));
    std::string seen;
    // Searches instead of comparing, since the greeting was never read and may come first.
    EXPECT_NE(read_until(host.get(), "back\r\n", seen).find("back\r\n"), std::string::npos);
    // One hang-up, one event: a thread that kept polling the hung-up master would note many.
    const auto events = device.events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.kind == Kind::hangup; }),
              1);
    // On Linux, reading a master whose slave is closed fails with EIO. That has to count as a
    // hang-up, not as an error.
    EXPECT_FALSE(has(events, Kind::io_error));
}

} // namespace
} // namespace vantle::sim
