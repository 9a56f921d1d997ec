// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_line.hpp"
#include "support/console_fixture.hpp"
#include "support/reused_pty.hpp"
#include "support/termios_check.hpp"

#include <filesystem>
#include <random>
#include <thread>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using test::pump_for;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;

class Console : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
    }

    // What the device received, waiting a little for stragglers.
    Bytes device_received() { return a.device_drain(100ms); }
};

TEST_F(Console, ShowsTextCompleteAndInOrderOverManyReads) {
    std::string sent;
    for (int i = 0; i < 600; ++i)
        sent.push_back(static_cast<char>('!' + i % 90));
    // In three pieces, each read by the console before the next is written.
    for (int piece = 0; piece < 3; ++piece) {
        a.device_writes(sent.substr(piece * 200, 200));
        ASSERT_TRUE(pump_until([&] { return console_text().size() == (piece + 1) * 200u; }));
    }
    EXPECT_EQ(console_text(), sent);

    // Far more than one read holds, lines and all (and less than the scrollback keeps).
    std::string flood;
    for (int i = 0; flood.size() < 80000; ++i)
        flood += "line " + std::to_string(i) + "\n";
    std::thread device([&] { a.device_writes(flood); });
    EXPECT_TRUE(
        pump_until([&] { return console_text().size() == sent.size() + flood.size(); }, 20s));
    device.join();
    EXPECT_EQ(console_text(), sent + flood);
}

// Each case: what the device writes, read by read, and what the console shows.
struct Decoding {
    const char* name;
    std::vector<Bytes> reads;
    std::string shown;
};

TEST_F(Console, ShowsEveryByteAsText) {
    const std::vector<Decoding> cases = {
        {"utf8", {{0x63, 0x61, 0x66, 0xC3, 0xA9}}, "caf\u00e9"},
        {"latin1 byte", {{0x63, 0x61, 0x66, 0xE9, 0x21}}, "caf\u00e9!"},
        {"split character", {{0xE2, 0x82}, {0xAC, 0x31}}, "\u20ac1"},
        {"split then broken", {{0xE2, 0x82}, {0x41}}, "\u00e2\u0082A"},
        {"zero bytes", {{0x61, 0x00, 0x62, 0x00, 0x00, 0x63}}, "abc"},
        {"cr lf", {{0x61, 0x0D, 0x0A, 0x62, 0x0D}}, "a\r\nb\r"},
        {"noise", {{0xFF, 0xFE, 0x80}}, "\u00ff\u00fe\u0080"},
        {"latin1 letter last", {{0x63, 0x61, 0x66, 0xE9}}, "caf\u00e9"},
    };
    for (const Decoding& c : cases) {
        SCOPED_TRACE(c.name);
        window().console().clear();
        for (const Bytes& read : c.reads) {
            a.device_writes(read);
            // The console takes this piece on its own, so the pieces really are separate reads.
            ASSERT_TRUE(a.wait_until_queued(read.size()));
            ASSERT_TRUE(pump_until([&] { return a.queued_for_port() == 0; }));
        }
        EXPECT_TRUE(pump_until([&] { return console_text() == c.shown; }, 2s)) << console_text();
    }
}

TEST_F(Console, AppendsAtTheEndWhereverTheCursorIs) {
    a.device_writes("first\nsecond\n");
    ASSERT_TRUE(pump_until([&] { return console_text() == "first\nsecond\n"; }));
    ConsoleView& console = window().console();
    console.set_selection(console.lines().begin(), console.lines().begin());
    a.device_writes("third");
    EXPECT_TRUE(pump_until([&] { return console_text() == "first\nsecond\nthird"; }));
}

TEST_F(Console, FollowsNewTextOnlyWhileAtTheBottom) {
    auto adjustment = window().console().get_vadjustment();
    auto at_bottom = [&] {
        return adjustment->get_value() + adjustment->get_page_size() >= adjustment->get_upper() - 1;
    };
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + std::to_string(i) + "\n";
    a.device_writes(lines);
    ASSERT_TRUE(pump_until([&] { return console_text() == lines; }));
    ASSERT_TRUE(pump_until([&] {
        return adjustment->get_upper() > adjustment->get_page_size() * 2 && at_bottom();
    })) << "the view did not follow the text: value "
        << adjustment->get_value() << " page " << adjustment->get_page_size() << " upper "
        << adjustment->get_upper();

    adjustment->set_value(0); // the user scrolls up to read
    a.device_writes(lines);
    ASSERT_TRUE(pump_until([&] { return console_text() == lines + lines; }));
    pump_for(200ms);
    EXPECT_EQ(adjustment->get_value(), 0);
}

TEST_F(Console, KeepsABoundedScrollbackAndAddsNothing) {
    window().console().set_limits({.max_lines = 100, .max_chars = 100000});
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    a.device_writes(lines);
    ASSERT_TRUE(pump_until([&] { return console_text().ends_with("line 999\n"); }));
    EXPECT_TRUE(lines.ends_with(console_text()));
    const std::string kept_text = console_text();
    EXPECT_EQ(std::count(kept_text.begin(), kept_text.end(), '\n'), 100);

    // A run with no line break at all, longer than the scrollback: its newest characters stay,
    // and nothing is added to them.
    window().console().clear();
    std::string endless(250000, 'x');
    for (std::size_t i = 0; i < endless.size(); i += 7)
        endless[i] = static_cast<char>('a' + i % 26);
    endless += "<end>";
    std::thread device([&] { a.device_writes(endless); });
    EXPECT_TRUE(pump_until([&] { return console_text().ends_with("<end>"); }, 20s));
    device.join();
    EXPECT_TRUE(endless.ends_with(console_text()));
    // Whole rows go from the front, so up to a row less than the limit stays.
    const int columns = window().console().lines().columns();
    EXPECT_LE(console_text().size(), 100000u);
    EXPECT_GT(console_text().size(), 100000u - columns);
}

TEST_F(Console, SendsCommandLinesAndClearsTheEntry) {
    enter("");
    EXPECT_EQ(device_received(), (Bytes{0x0A, 0x00, 0x00}));
    enter("abc");
    EXPECT_EQ(device_received(), (Bytes{0x61, 0x62, 0x63, 0x0A, 0x46, 0x02}));
    EXPECT_EQ(window().command_entry().get_text(), "");
    // Typed text goes out as its UTF-8 bytes; the 253-byte limit counts bytes.
    const std::string longest = std::string(251, 'a') + "\u00e9";
    enter(longest);
    const Bytes got = device_received();
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 253), Bytes(longest.begin(), longest.end()));
    EXPECT_EQ(got[253], 0x0A);
    EXPECT_TRUE(messages().empty());
}

TEST_F(Console, RefusedCommandsKeepTheirTextAndSendNothing) {
    const std::string too_long = std::string(252, 'a') + "\u00e9"; // 254 bytes
    enter(too_long);
    EXPECT_EQ(window().command_entry().get_text(), too_long);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("too long"), std::string::npos) << messages()[0];
    EXPECT_TRUE(device_received().empty());
    dismiss_messages();

    window().none_button().set_active(true); // "none" closes nothing: the port stays usable
    button_b().set_active(true);
    port().close_port();
    enter("status");
    EXPECT_EQ(window().command_entry().get_text(), "status");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("No port is open"), std::string::npos) << messages()[0];
    EXPECT_TRUE(b.device_drain(100ms).empty());
}

// A write that finds the port gone closes it and says so once, however the loss is noticed
// afterwards; what the user typed stays. A pseudo-terminal named directly is not waited for.
TEST_F(Console, AFailedWriteClosesThePortSaysSoOnceAndKeepsTheText) {
    a.master.reset(); // unplugged just before Enter
    enter("reboot");
    EXPECT_EQ(window().command_entry().get_text(), "reboot");
    EXPECT_FALSE(port().is_open());
    EXPECT_FALSE(port().link().watching_input());
    EXPECT_TRUE(window().none_button().get_active());
    EXPECT_TRUE(port().waiting_path().empty());
    pump_for(100ms); // a watch left behind would report the hang-up again
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("stopped working"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("Input/output error"), std::string::npos) << shown[0];
}

// The device stops reading: the line's buffer fills, and the console neither blocks in write()
// (the test would hang here) nor loses or reorders a byte once the device reads again.
// Past the queue's limit a command is refused with a message and kept, the port stays open, and
// what was accepted still goes out whole once the device reads again.
TEST_F(Console, ACommandPastAFullQueueIsRefusedAndKept) {
    const std::string line(253, 'q');
    const Bytes frame = command_line_frame(line);
    std::size_t accepted = 0;
    while (window().command_entry().get_text().empty() && accepted < 10000) {
        enter(line);
        accepted += window().command_entry().get_text().empty();
    }
    EXPECT_EQ(window().command_entry().get_text(), line);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("has not read what was sent before it: 1 MiB"), std::string::npos)
        << messages()[0];
    EXPECT_TRUE(port().is_open());

    Bytes received;
    EXPECT_TRUE(pump_until(
        [&] {
            const Bytes more = a.device_reads(SIZE_MAX, 0ms);
            received.insert(received.end(), more.begin(), more.end());
            return received.size() >= accepted * frame.size();
        },
        20s));
    EXPECT_EQ(received.size(), accepted * frame.size());
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), received.end() - frame.size()));
}

TEST_F(Console, ADeviceThatStopsReadingGetsEverythingInOrderLater) {
    Bytes expected;
    for (int i = 0; i < 600; ++i) {
        const std::string line = std::to_string(i) + ":" + std::string(240, 'a' + i % 26);
        const Bytes frame = command_line_frame(line);
        expected.insert(expected.end(), frame.begin(), frame.end());
        enter(line);
        ASSERT_EQ(window().command_entry().get_text(), "") << "command " << i << " was refused";
    }
    EXPECT_GT(port().link().queued(), 0u) << "the pty took it all; the test proves nothing";
    EXPECT_TRUE(messages().empty());

    Bytes received;
    EXPECT_TRUE(pump_until(
        [&] {
            const Bytes more = a.device_reads(SIZE_MAX, 0ms);
            received.insert(received.end(), more.begin(), more.end());
            return received.size() >= expected.size();
        },
        10s));
    EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
    EXPECT_TRUE((port().link().queued() == 0));
    EXPECT_FALSE(port().link().watching_output());
}

// A pty whose master closes: its node goes, and its number goes to the next terminal opened on
// the machine. Named directly, it is not waited for: the chooser goes back to "none", and the
// terminal that gets the number next is left alone. Through a link, the console waits, its button
// still chosen, until another port is chosen; the link still leads to that number, but it was
// not made again, so the terminal that has the number now is left alone too.
TEST_F(Console, AnUnpluggedDeviceClosesThePortAndSaysSoOnce) {
    std::string pattern = ::testing::TempDir() + "vantle-unplug-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a link" : "named directly");
        auto device = std::make_unique<PtyPair>();
        const std::string node = device->slave_path;
        std::string path = node;
        if (through_link) {
            path = (dir / "vantle").string();
            std::filesystem::create_symlink(node, path);
        }
        make_console({{"A", path}, {"B", b.slave_path}});
        window().show();
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());

        device->device_writes("bye");
        ASSERT_TRUE(pump_until([&] { return console_text() == "bye"; }));
        device->master.reset();
        ASSERT_TRUE(pump_until([&] { return !port().is_open(); }));
        EXPECT_FALSE(port().link().watching_input());
        EXPECT_EQ(button_a().get_active(), through_link);
        EXPECT_EQ(window().none_button().get_active(), !through_link);
        EXPECT_EQ(port().waiting_path(), through_link ? path : "");
        EXPECT_EQ(port().port_watch().active(), through_link);
        EXPECT_EQ(window().status().get_text(),
                  path + " stopped working (Input/output error) · " +
                      (through_link ? "waiting for it to come back"
                                    : "a pseudo-terminal is not waited for"));

        // Its number goes to the next terminal opened, someone else's: nobody's port here.
        device.reset();
        test::ReusedPty stranger(node);
        ASSERT_TRUE(stranger.get());
        const termios theirs = test::make_distinctive(stranger->slave.get());
        EXPECT_FALSE(port().is_open());
        EXPECT_TRUE(test::same_line(test::settings_of(stranger->slave.get()), theirs));

        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(path), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find("stopped working"), std::string::npos) << shown[0];
        EXPECT_EQ(shown[0].find("transfer"), std::string::npos)
            << "no transfer was on: " << shown[0];
        EXPECT_NE(shown[0].find(through_link ? "opens it again as soon as it is back"
                                             : "the console does not wait for it"),
                  std::string::npos)
            << shown[0];
        // The device's last line ends with its port: what comes next is a stream of its own.
        EXPECT_EQ(console_text(), "bye\n");

        // Another port chosen afterwards works normally.
        dismiss_messages();
        button_b().set_active(true);
        b.device_writes(" hello");
        EXPECT_TRUE(pump_until([&] { return console_text() == "bye\n hello"; }));
        EXPECT_TRUE(port().waiting_path().empty());
        EXPECT_FALSE(port().port_watch().active());
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vantle
