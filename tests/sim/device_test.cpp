// SPDX-License-Identifier: GPL-3.0-or-later
#include "host.hpp"
#include "link/fd_io.hpp"
#include "link/serial_port.hpp"
#include "sim/device.hpp"
#include "support/pty_pair.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <thread>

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

std::size_t count(const std::vector<Event>& events, Kind kind) {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; }));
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
    // Greeted: the device has seen the host there.
    EXPECT_EQ(read_until(pty.slave.get(), "\r\n"), "Vantle simulator ready\r\n");
    pty.slave.reset();
    ASSERT_TRUE(device.wait_for([](const auto& e) { return has(e, Kind::hangup); }, deadline));

    const unique_fd host(::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(host);
    host_writes(host.get(), line_frame("back"));
    // Greeted again, before it reads what the new host wrote.
    EXPECT_EQ(read_until(host.get(), "back\r\n"), "Vantle simulator ready\r\nback\r\n");
    // One hang-up, one event: a thread that kept polling the hung-up master would note many.
    const auto events = device.events();
    EXPECT_EQ(count(events, Kind::hangup), 1u);
    EXPECT_FALSE(has(events, Kind::io_error));
}

// A host opens the port, discards what it had received, then sets the line up. Whenever the
// device notices the open, its greeting must come after the discard, once for every open.
TEST(Device, GreetsEveryHostThatOpensTheLineAfterItsDiscard) {
    using Open = std::function<OpenedPort(const std::string& path, const Device&, std::size_t)>;
    const Open console = [](const std::string& path, const Device&, std::size_t) {
        std::error_code error;
        OpenedPort port = open_port(path, error);
        EXPECT_FALSE(error) << error.message();
        return port;
    };
    // Discards only once the device has seen it open the line.
    const Open slow = [](const std::string& path, const Device& device, std::size_t round) {
        OpenedPort port;
        port.fd.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        EXPECT_TRUE(device.wait_for(
            [round](const auto& e) { return count(e, Kind::opened) == round; }, deadline));
        termios saved{};
        EXPECT_EQ(::tcgetattr(port.fd.get(), &saved), 0);
        port.saved_settings = saved;
        EXPECT_EQ(::tcflush(port.fd.get(), TCIFLUSH), 0);
        port.port_settings = line_settings();
        EXPECT_EQ(::tcsetattr(port.fd.get(), TCSANOW, &port.port_settings), 0);
        return port;
    };
    const struct {
        const char* name;
        Open open;
        bool wait_for_the_hangup; // before the next open; without, the device may miss the close
    } hosts[] = {
        {"the console's own open", console, true},
        {"the console's own open, again at once", console, false},
        {"a host that discards after the device saw it open", slow, true},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.name);
        test::PtyPair pty;
        pty.slave.reset(); // nobody has the line
        Options options = quiet_options();
        // Only the discard may greet, however slow this machine.
        options.settle = std::chrono::hours(1);
        Device device(std::move(pty.master), options);
        device.start();
        for (std::size_t round = 1; round <= 3; ++round) {
            SCOPED_TRACE(round);
            OpenedPort port = host.open(pty.slave_path, device, round);
            ASSERT_TRUE(port.fd);
            host_writes(port.fd.get(), line_frame("ping"));
            EXPECT_EQ(read_until(port.fd.get(), "ping\r\n"), "Vantle simulator ready\r\nping\r\n");
            EXPECT_FALSE(restore_port_settings(port.fd.get(), port.saved_settings));
            port.fd.reset();
            if (host.wait_for_the_hangup) {
                ASSERT_TRUE(device.wait_for(
                    [round](const auto& e) { return count(e, Kind::hangup) == round; }, deadline));
            }
        }
    }
}

// A paced line is never faster than its rate: a direction's bytes take at least their wire
// time. A loaded machine can only make them slower, so the bound holds there too.
TEST(Device, PacesBothWaysToItsRate) {
    const struct {
        unsigned baud;
        std::size_t lines; // about a quarter of a second of line
    } rates[] = {{9600, 24}, {57600, 144}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.baud);
        const LinePace line(rate.baud);
        const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
        test::PtyPair pty;
        Options options = quiet_options();
        options.greeting.clear();
        options.baud = rate.baud;
        Device device(std::move(pty.master), options);
        device.start();
        const int host = pty.slave.get();

        Bytes sent;
        std::string echoes;
        for (std::size_t i = 0; i < rate.lines; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "line %03zu", i);
            const Bytes frame = line_frame(text);
            sent.insert(sent.end(), frame.begin(), frame.end());
            echoes += std::string(text) + "\r\n";
        }
        auto start = std::chrono::steady_clock::now();
        host_writes(host, sent);
        ASSERT_TRUE(device.wait_for(
            [&](const auto& e) { return count(e, Kind::command_ok) == rate.lines; }, deadline));
        EXPECT_GE(seconds(std::chrono::steady_clock::now() - start),
                  seconds(line.wire_time(sent.size())))
            << "host to device";
        EXPECT_EQ(read_until(host, echoes), echoes);

        const std::string text(echoes.size(), 'x');
        start = std::chrono::steady_clock::now();
        device.write_text(text);
        EXPECT_EQ(read_until(host, text), text);
        EXPECT_GE(seconds(std::chrono::steady_clock::now() - start),
                  seconds(line.wire_time(text.size())))
            << "device to host";

        // The device counts a write once it returns, which can be after the host has read it.
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (device.totals().written < echoes.size() + text.size() &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(device.totals().written, echoes.size() + text.size());
        EXPECT_EQ(device.totals().taken, sent.size());
    }
}

} // namespace
} // namespace vantle::sim
