// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_link.hpp"
#include "support/closed_now.hpp"
#include "support/modem_line_calls.hpp"
#include "support/pty_pair.hpp"
#include "support/pump.hpp"
#include "support/random_bytes.hpp"
#include "support/termios_check.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/ioctl.h>
#include <thread>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

using test::random_bytes;

// A link on the slave of a pty, recording what it reports.
struct Watched {
    explicit Watched(SerialLink::Config config = {}) : link(config) {
        link.on_bytes_arrived([this](std::span<const std::uint8_t> bytes) {
            arrived.insert(arrived.end(), bytes.begin(), bytes.end());
            ++batches;
            largest_batch = std::max(largest_batch, bytes.size());
        });
        link.on_port_gone([this](std::error_code error, const std::string& path) {
            gone.push_back(error);
            gone_path = path;
        });
    }
    test::PtyPair pty;
    SerialLink link;
    Bytes arrived;
    int batches = 0;
    std::size_t largest_batch = 0;
    std::vector<std::error_code> gone;
    std::string gone_path;
};

TEST(SerialLink, HandsOnEveryByteInOrderHoweverItIsCut) {
    Watched w;
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    EXPECT_TRUE(w.link.watching_input());
    EXPECT_TRUE(test::at_line_settings(w.pty.slave.get()));

    // One byte at a time with the loop turning between them, then pieces of every size up to a
    // few KiB, then more than one batch holds.
    const Bytes bytes = random_bytes(300 + 64 * 1024, 3);
    std::size_t at = 0;
    for (; at < 300; ++at) {
        w.pty.device_writes(Bytes{bytes[at]});
        ASSERT_TRUE(pump_until([&] { return w.arrived.size() == at + 1; }));
    }
    // The device's thread, as a pty that is not read blocks its writer.
    std::thread device([&] {
        std::mt19937 rng(4);
        for (std::size_t i = at; i < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 5000, bytes.size() - i);
            w.pty.device_writes(Bytes(bytes.begin() + i, bytes.begin() + i + n));
            i += n;
            if (rng() % 8 == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_TRUE(pump_until([&] { return w.arrived.size() == bytes.size(); }, 20s));
    device.join();
    EXPECT_EQ(w.arrived, bytes);
    EXPECT_TRUE(w.gone.empty());
}

TEST(SerialLink, ABatchTakesWhatHasArrivedUpToItsLimit) {
    Watched w({.batch_limit = 1000});
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    const Bytes bytes = random_bytes(3000, 5);
    w.pty.device_writes(bytes);
    // All of it waits at the port before the loop turns: the batches are then the limit's own.
    int waiting = 0;
    for (int tries = 0; tries < 5000 && waiting < 3000; ++tries) {
        ASSERT_EQ(::ioctl(w.pty.slave.get(), FIONREAD, &waiting), 0);
        if (waiting < 3000)
            std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(waiting, 3000);
    ASSERT_TRUE(pump_until([&] { return w.arrived.size() == bytes.size(); }));
    EXPECT_EQ(w.arrived, bytes);
    EXPECT_EQ(w.batches, 3);
    EXPECT_EQ(w.largest_batch, 1000u);
}

TEST(SerialLink, GivesTheEarlierSettingsBackOnCloseAndFromItsDestructor) {
    test::PtyPair pty;
    const termios before = test::make_distinctive(pty.slave.get());
    {
        SerialLink link;
        ASSERT_FALSE(link.open(pty.slave_path));
        ASSERT_TRUE(link.saved_settings());
        EXPECT_TRUE(test::same_line(*link.saved_settings(), before));
        EXPECT_TRUE(test::at_line_settings(pty.slave.get()));
        EXPECT_FALSE(test::closed_now(link).settings_error);
        EXPECT_FALSE(link.is_open());
        EXPECT_TRUE(link.path().empty());
        EXPECT_TRUE(test::same_line(test::settings_of(pty.slave.get()), before));

        ASSERT_FALSE(link.open(pty.slave_path));
        EXPECT_TRUE(test::at_line_settings(pty.slave.get()));
    }
    EXPECT_TRUE(test::same_line(test::settings_of(pty.slave.get()), before));
}

TEST(SerialLink, ReportsWhyItCouldNotOpenOrGiveTheSettingsBack) {
    SerialLink link;
    EXPECT_EQ(link.open("/nonexistent/vantle-port"), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(link.is_open());

    test::PtyPair pty;
    ASSERT_FALSE(link.open(pty.slave_path));
    pty.master.reset(); // a hung-up terminal takes no settings
    EXPECT_EQ(test::closed_now(link).settings_error, std::errc::io_error);
    EXPECT_FALSE(link.is_open());
}

// However the loss shows (a read at the hang-up, or a write), the port is closed and reported
// once, with the error and its path; nothing is reported after that.
TEST(SerialLink, APortThatGoesAwayIsClosedAndReportedOnce) {
    const struct {
        const char* name;
        bool by_write;
    } cases[] = {{"noticed by the input watch", false}, {"noticed by a write", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watched w;
        ASSERT_FALSE(w.link.open(w.pty.slave_path));
        w.pty.master.reset();
        if (c.by_write) {
            EXPECT_EQ(w.link.send(Bytes{1, 2, 3}), std::errc::io_error);
            EXPECT_EQ(w.gone.size(), 1u) << "reported within the write";
        }
        ASSERT_TRUE(pump_until([&] { return !w.gone.empty(); }));
        EXPECT_FALSE(w.link.is_open());
        EXPECT_FALSE(w.link.watching_input());
        EXPECT_FALSE(w.link.watching_output());
        EXPECT_EQ(w.gone_path, w.pty.slave_path);
        EXPECT_TRUE(w.gone[0] == std::errc::io_error) << w.gone[0].message();
        EXPECT_EQ(w.link.send(Bytes{1}), std::errc::not_connected);
        pump_for(50ms);
        EXPECT_EQ(w.gone.size(), 1u);
    }
}

// A handler that closes the link, or opens another port, from inside "bytes arrived": the old
// watch ends there and the new one works.
TEST(SerialLink, AHandlerMayCloseOrReopenTheLinkUnderItsOwnWatch) {
    test::PtyPair first;
    test::PtyPair second;
    SerialLink link;
    Bytes arrived;
    link.on_bytes_arrived([&](std::span<const std::uint8_t> bytes) {
        arrived.insert(arrived.end(), bytes.begin(), bytes.end());
        if (bytes[0] == 'x') {
            link.close();
        } else if (bytes[0] == 'o') {
            EXPECT_FALSE(link.open(second.slave_path));
        }
    });
    ASSERT_FALSE(link.open(first.slave_path));
    first.device_writes("o");
    ASSERT_TRUE(pump_until([&] { return link.path() == second.slave_path; }));
    second.device_writes("x");
    ASSERT_TRUE(pump_until([&] { return !link.is_open(); }));
    first.device_writes("late");
    pump_for(50ms);
    EXPECT_EQ(arrived, (Bytes{'o', 'x'}));
}

// A port opened again after it went away keeps what the device sent meanwhile; a port the user
// chooses does not.
TEST(SerialLink, AnOpenDiscardsWhatCameBeforeItUnlessAskedToKeepIt) {
    const struct {
        bool discard_input;
        std::string seen;
    } cases[] = {{true, "fresh"}, {false, "first words, fresh"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.discard_input);
        test::PtyPair pty;
        pty.device_writes("first words, ");
        ASSERT_TRUE(pty.wait_until_queued(13));
        SerialLink link;
        std::string seen;
        link.on_bytes_arrived(
            [&](std::span<const std::uint8_t> bytes) { seen.append(bytes.begin(), bytes.end()); });
        ASSERT_FALSE(link.open(pty.slave_path, {.discard_input = c.discard_input}));
        pty.device_writes("fresh");
        EXPECT_TRUE(pump_until([&] { return seen.size() >= c.seen.size(); }));
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(SerialLink, AFullQueueRefusesTheBytesAndKeepsThePortOpen) {
    Watched w({.max_queued = 64 * 1024});
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    // The device reads nothing: the pty takes a few KiB, the queue the rest up to its limit.
    const Bytes chunk = random_bytes(4096, 6);
    Bytes accepted;
    std::error_code refused;
    for (int i = 0; i < 64 && !refused; ++i) {
        refused = w.link.send(chunk);
        if (!refused)
            accepted.insert(accepted.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(refused, std::errc::no_buffer_space);
    EXPECT_TRUE(w.link.is_open());
    EXPECT_TRUE(w.link.watching_output());
    EXPECT_LE(w.link.queued(), 64u * 1024);
    EXPECT_GT(w.link.queued() + chunk.size(), 64u * 1024);

    // Once the device reads again it gets exactly what was accepted, and the watch ends.
    Bytes received;
    ASSERT_TRUE(pump_until([&] {
        const Bytes more = w.pty.device_reads(SIZE_MAX, 0ms);
        received.insert(received.end(), more.begin(), more.end());
        return received.size() >= accepted.size();
    }));
    EXPECT_EQ(received, accepted);
    EXPECT_TRUE(pump_until([&] { return !w.link.watching_output(); }));
    EXPECT_TRUE(w.gone.empty());
    // Nothing waited for the device: the port is non-blocking, and stays so.
    EXPECT_EQ(::fcntl(w.link.fd(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
}

// A device that always lags a little behind: the queue never empties, yet what it stores stays
// near what waits instead of growing with everything ever sent.
TEST(SerialLink, TheQueueLetsGoOfWhatItHasSent) {
    Watched w;
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    const Bytes chunk = random_bytes(1000, 7);
    Bytes sent;
    Bytes received;
    std::size_t most_stored = 0;
    while (sent.size() < 4u << 20) {
        ASSERT_FALSE(w.link.send(chunk));
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        // The device reads a little less than was sent, once the queue has formed.
        if (w.link.queued() > 0) {
            const Bytes more = w.pty.device_reads(990, 0ms);
            received.insert(received.end(), more.begin(), more.end());
        }
        most_stored = std::max(most_stored, w.link.queue().stored());
        pump_for(0ms);
    }
    EXPECT_GT(w.link.queued(), 0u) << "the device never lagged; the test proves nothing";
    EXPECT_LE(most_stored, 2 * w.link.queued() + 2 * chunk.size() + 8192);
    ASSERT_TRUE(pump_until([&] {
        const Bytes more = w.pty.device_reads(SIZE_MAX, 0ms);
        received.insert(received.end(), more.begin(), more.end());
        return received.size() >= sent.size();
    }));
    EXPECT_EQ(received, sent);
}

// The modem lines are the port's own calls: a port that has them answers and is set, one line at
// a time; a pseudo-terminal has none; a link without a port refuses.
TEST(SerialLink, ReadsAndSetsTheModemLinesThroughItsCalls) {
    test::ModemLineCalls calls;
    Watched w({.terminal_calls = &calls});
    int lines = 0;
    EXPECT_EQ(w.link.modem_lines(lines), std::errc::not_connected);
    EXPECT_EQ(w.link.set_modem_lines(TIOCM_DTR, false), std::errc::not_connected);
    EXPECT_EQ(w.link.start_break(), std::errc::not_connected);
    EXPECT_TRUE(calls.calls.empty());

    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    calls.calls.clear();
    ASSERT_FALSE(w.link.modem_lines(lines));
    EXPECT_EQ(lines, calls.lines);
    EXPECT_FALSE(w.link.set_modem_lines(TIOCM_DTR, false));
    EXPECT_FALSE(w.link.set_modem_lines(TIOCM_RTS, false));
    EXPECT_FALSE(w.link.set_modem_lines(TIOCM_DTR, true));
    EXPECT_EQ(calls.calls,
              (std::vector<std::string>{"get", "lower DTR", "lower RTS", "raise DTR"}));
    EXPECT_TRUE(calls.has(TIOCM_DTR));
    EXPECT_FALSE(calls.has(TIOCM_RTS));

    Watched pty_only;
    ASSERT_FALSE(pty_only.link.open(pty_only.pty.slave_path));
    EXPECT_EQ(pty_only.link.modem_lines(lines), std::errc::inappropriate_io_control_operation);
    EXPECT_EQ(pty_only.link.set_modem_lines(TIOCM_DTR, false),
              std::errc::inappropriate_io_control_operation);
    EXPECT_TRUE(pty_only.link.is_open());
}

// Bytes written during a break would be lost on the wire: nothing more goes out until it ends,
// then everything does, in order. The device is still heard meanwhile, and nothing closes (a
// pseudo-terminal takes a break and ignores it).
TEST(SerialLink, ABreakHoldsTheOutputUntilItEnds) {
    Watched w;
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    // More than the pty holds, so that a part waits, watched, when the break starts.
    const Bytes before = random_bytes(64 * 1024, 8);
    ASSERT_FALSE(w.link.send(before));
    ASSERT_TRUE(w.link.watching_output());
    ASSERT_FALSE(w.link.start_break());
    EXPECT_TRUE(w.link.in_break());
    EXPECT_FALSE(w.link.watching_output());
    const std::size_t held = w.link.queued();
    const Bytes during = random_bytes(100, 9);
    ASSERT_FALSE(w.link.send(during));
    EXPECT_EQ(w.link.queued(), held + during.size());

    Bytes received;
    auto read_what_came = [&] {
        const Bytes more = w.pty.device_reads(SIZE_MAX, 0ms);
        received.insert(received.end(), more.begin(), more.end());
    };
    w.pty.device_writes("still heard");
    ASSERT_TRUE(pump_until([&] {
        read_what_came();
        return w.arrived == Bytes{'s', 't', 'i', 'l', 'l', ' ', 'h', 'e', 'a', 'r', 'd'};
    }));
    for (int i = 0; i < 20; ++i) {
        pump_for(2ms);
        read_what_came();
    }
    EXPECT_EQ(received.size(), before.size() - held);

    ASSERT_FALSE(w.link.end_break());
    EXPECT_FALSE(w.link.in_break());
    ASSERT_TRUE(pump_until([&] {
        read_what_came();
        return received.size() >= before.size() + during.size();
    }));
    Bytes sent = before;
    sent.insert(sent.end(), during.begin(), during.end());
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(w.link.is_open());
    EXPECT_TRUE(w.gone.empty());
}

// Output held ahead of a break stays in the queue until it is let go, with or without a break;
// a close lets go of it too.
TEST(SerialLink, HeldOutputWaitsUntilItIsLetGo) {
    Watched w;
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    for (const bool with_break : {false, true}) {
        SCOPED_TRACE(with_break);
        w.link.hold_output();
        EXPECT_TRUE(w.link.output_held());
        ASSERT_FALSE(w.link.send(Bytes{'h', 'e', 'l', 'd'}));
        EXPECT_EQ(w.link.queued(), 4u);
        EXPECT_FALSE(w.link.watching_output());
        if (with_break) {
            ASSERT_FALSE(w.link.start_break());
            ASSERT_FALSE(w.link.end_break());
        } else {
            ASSERT_FALSE(w.link.release_output());
        }
        EXPECT_FALSE(w.link.output_held());
        EXPECT_EQ(w.pty.device_reads(4, 5s), (Bytes{'h', 'e', 'l', 'd'}));
    }
    w.link.hold_output();
    w.link.close();
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    EXPECT_FALSE(w.link.output_held());
    ASSERT_FALSE(w.link.send(Bytes{'o', 'k'}));
    EXPECT_EQ(w.pty.device_reads(2, 5s), (Bytes{'o', 'k'}));
}

// A break still on at the close is ended before the port gets its settings back: it would
// otherwise hold the line down for whoever opens it next.
TEST(SerialLink, TheCloseEndsABreakThatIsStillOn) {
    test::ModemLineCalls calls;
    Watched w({.terminal_calls = &calls});
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    calls.calls.clear();
    ASSERT_FALSE(w.link.start_break());
    ASSERT_FALSE(w.link.start_break()); // on already: asked once
    EXPECT_FALSE(test::closed_now(w.link).settings_error);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"start break", "end break", "settings"}));

    // A break the port refused leaves nothing on and the output flowing.
    ASSERT_FALSE(w.link.open(w.pty.slave_path));
    calls.failing = "start break";
    EXPECT_EQ(w.link.start_break(), std::errc::io_error);
    EXPECT_FALSE(w.link.in_break());
    ASSERT_FALSE(w.link.send(Bytes{'o', 'k'}));
    EXPECT_EQ(w.pty.device_reads(2, 5s), (Bytes{'o', 'k'}));
}

TEST(OutputQueue, AFailedWriteIsAFailureAndLosesNothing) {
    OutputQueue queue;
    queue.push(Bytes{1, 2, 3});
    EXPECT_EQ(queue.flush(-1), std::errc::bad_file_descriptor);
    EXPECT_EQ(queue.size(), 3u);
}

} // namespace
} // namespace vantle
