// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/command_line.hpp"
#include "sim/host.hpp"
#include "support/console_fixture.hpp"
#include "support/random_bytes.hpp"
#include "support/request_script.hpp"
#include "support/sim_transfer.hpp"

#include <atkmm/relationset.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The frame the device expects for `block` of `file`, built from the wire format with zlib's
// CRC-32, independently of the console's own code.
Bytes expected_frame(std::int64_t block, const Bytes& file) {
    return sim::host::answer(file, block);
}

using test::random_bytes;

class Transfer : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        dir = fs::temp_directory_path() /
              ("vantle-transfer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        fs::remove_all(dir);
    }

    fs::path make_file(const std::string& name, const Bytes& content) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return path;
    }

    // Everything the device receives within a short while.
    Bytes device_received(std::chrono::milliseconds quiet = 100ms) {
        Bytes got;
        pump_until(
            [&] {
                const Bytes more = a.device_reads(SIZE_MAX, 0ms);
                got.insert(got.end(), more.begin(), more.end());
                return false;
            },
            quiet);
        return got;
    }

    // The device writes a reply and collects `expected` bytes of the console's answer.
    Bytes ask(const std::string& reply, std::size_t expected) {
        a.device_writes(reply);
        Bytes got;
        pump_until([&] {
            const Bytes more = a.device_reads(expected - got.size(), 0ms);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= expected;
        });
        return got;
    }

    // The device writes `text` whole, or one byte at a time, each byte read by the console
    // before the next goes, as a slow line delivers it.
    void device_says(const std::string& text, bool split) {
        if (!split) {
            a.device_writes(text);
            return;
        }
        for (const char c : text) {
            a.device_writes(std::string(1, c));
            ASSERT_TRUE(a.wait_until_queued(1));
            ASSERT_TRUE(pump_until([&] { return a.queued_for_port() == 0; }));
        }
    }

    template <typename Case>
    static std::vector<std::pair<Case, bool>>
    cases_whole_and_split(const std::vector<Case>& cases) {
        std::vector<std::pair<Case, bool>> out;
        for (const bool split : {false, true})
            for (const Case& c : cases)
                out.emplace_back(c, split);
        return out;
    }

    Bytes announcement(const std::string& text) { return command_line_frame(text); }

    TransferWindow& transfer_window() { return window().transfer_window(); }
    std::string bar_text() { return transfer_window().progress_bar().get_text(); }
    double bar_fraction() { return transfer_window().progress_bar().get_fraction(); }

    fs::path dir;
};

TEST_F(Transfer, SendsTheNotesFileThroughTheChooser) {
    const Bytes notes = random_bytes(1300, 1);
    const fs::path path = make_file("notes.txt", notes);

    window().send_button().clicked();
    ASSERT_EQ(choosers().count(), 1u);
    Gtk::FileChooserDialog& chooser = choosers().chooser(0);
    EXPECT_EQ(chooser.get_title(), "Choose a file to send");
    EXPECT_FALSE(chooser.get_modal());
    chooser.set_filename(path.string());
    ASSERT_TRUE(pump_until([&] { return chooser.get_filename() == path.string(); }));
    chooser.response(Gtk::RESPONSE_OK);
    EXPECT_TRUE(pump_until([&] { return choosers().count() == 0; }));

    EXPECT_EQ(device_received(), announcement("rcv notes.txt 1300"));
    EXPECT_TRUE(transfer().active());
    EXPECT_FALSE(transfer_window().get_visible()) << "the window waits for the device's reply";
    EXPECT_EQ(transfer_window().label().get_text(), "Sending file: notes.txt");

    const struct {
        int block;
        const char* pct;
        double fraction;
    } steps[] = {{0, "33 pct", 1.0 / 3}, {1, "66 pct", 2.0 / 3}, {2, "100 pct", 1.0}};
    for (const auto& step : steps) {
        const Bytes want = expected_frame(step.block, notes);
        EXPECT_EQ(ask("send " + std::to_string(step.block) + "\r\n", want.size()), want);
        EXPECT_TRUE(transfer_window().get_visible());
        EXPECT_EQ(bar_text(), step.pct);
        EXPECT_TRUE(transfer_window().progress_bar().get_show_text());
        EXPECT_DOUBLE_EQ(bar_fraction(), step.fraction);
    }
    a.device_writes("ack\r\n");
    ASSERT_TRUE(pump_until([&] { return !transfer().active(); }));
    EXPECT_FALSE(transfer().file_fd());
    EXPECT_TRUE(console_text().empty()) << "replies are not console text: " << console_text();

    a.device_writes("done\r\n");
    EXPECT_TRUE(pump_until([&] { return console_text() == "done\r\n"; }));
    EXPECT_TRUE(transfer_window().get_visible()) << "the window stays until Ok";
    transfer_window().ok_button().clicked();
    EXPECT_FALSE(transfer_window().get_visible());
}

// Each case: the file's size, the device's replies (each one write), the blocks the console must
// answer with, in order, the progress shown at the end, and the device's text that follows the
// end of the transfer.
struct Exchange {
    const char* name;
    std::size_t size;
    std::vector<std::string> replies;
    std::vector<std::int64_t> frames;
    const char* pct;
    bool ended;
    std::string text = "";
};

TEST_F(Transfer, AnswersEveryRequestFromTheFile) {
    const std::vector<Exchange> cases = {
        {"1024 bytes: block 2 is empty",
         1024,
         {"send 0\r\n", "send 1\r\n"},
         {0, 1},
         "66 pct",
         false},
        {"1024 bytes: 100 pct at block 2",
         1024,
         {"send 0\r\n", "send 1\r\n", "send 2\r\n"},
         {0, 1, 2},
         "100 pct",
         false},
        {"empty file", 0, {"send 0\r\n", "ack\r\n"}, {0}, "100 pct", true},
        {"repeat counts once",
         1300,
         {"send 0\r\n", "send 0\r\n", "send 1\r\n"},
         {0, 0, 1},
         "66 pct",
         false},
        {"going back counts again",
         1300,
         {"send 0\r\n", "send 1\r\n", "send 0\r\n"},
         {0, 1, 0},
         "100 pct",
         false},
        {"two replies in one read", 1300, {"send 0\r\n", "send 3\nack"}, {0, 3}, "66 pct", true},
        {"number forms",
         1300,
         {"send7\r\n", "send \t 1x\r\n", "send\r\n"},
         {7, 1, 0},
         "100 pct",
         false},
        // The count starts with -1 as the previous block, so a first request for -1 is a repeat.
        {"negative and far past the end",
         1300,
         {"send -1\r\n", "send 70000\r\n"},
         {-1, 70000},
         "33 pct",
         false},
        {"cancelled", 1300, {"send 0\r\n", "cancelled by user\r\n"}, {0}, "33 pct", true},
        {"not replies", 1300, {"Send 1\r\n", "\r\n", "hello\r\n"}, {}, "", false},
        // No line break: the request counts once the device has been quiet a while.
        {"no line break", 1300, {"send 2"}, {2}, "33 pct", false},
        {"text after the end",
         1300,
         {"send 0\r\nack\r\nready\r\n", "send 1\r\n"},
         {0},
         "33 pct",
         true,
         "ready\r\nsend 1\r\n"},
    };
    for (const auto& [c, split] : cases_whole_and_split(cases)) {
        SCOPED_TRACE(std::string(c.name) + (split ? ", byte by byte" : ", whole"));
        window().console().clear();
        const Bytes file = random_bytes(c.size, static_cast<unsigned>(c.size) + 7);
        transfer().on_file_chosen(make_file("f.bin", file).string());
        EXPECT_EQ(device_received(), announcement("rcv f.bin " + std::to_string(c.size)));
        Bytes want;
        for (std::int64_t block : c.frames) {
            const Bytes frame = expected_frame(block, file);
            want.insert(want.end(), frame.begin(), frame.end());
        }
        Bytes got;
        for (const std::string& reply : c.replies) {
            device_says(reply, split);
            const Bytes more = device_received(30ms);
            got.insert(got.end(), more.begin(), more.end());
        }
        // A reply without a line break is answered only after the quiet that completes it.
        pump_until([&] {
            const Bytes more = a.device_reads(SIZE_MAX, 0ms);
            got.insert(got.end(), more.begin(), more.end());
            return got.size() >= want.size() && !transfer().rest_timer_pending();
        });
        EXPECT_EQ(got, want);
        EXPECT_FALSE(transfer().rest_timer_pending()) << "a timer runs with no rest waiting";
        if (c.pct[0] != '\0') {
            EXPECT_EQ(bar_text(), c.pct);
        }
        EXPECT_EQ(transfer().active(), !c.ended);
        EXPECT_TRUE(pump_until([&, &c = c] { return console_text() == c.text; }, 1s))
            << console_text();
        transfer().end();
        transfer_window().progress_bar().set_text("");
        transfer_window().hide();
    }
    // The worked frame of block 0 of an empty file.
    EXPECT_EQ(expected_frame(0, {}), (Bytes{0x43, 0, 0, 0, 0, 0x1C, 0xDF, 0x44, 0x21}));
}

// The device simulator on the line, delivering its replies whole and cut into pieces with
// pauses: every request answered once with the right frame, the file it keeps equal to the one
// sent. Besides random repeats and jumps the device words some replies as devices do: without a
// blank, ended by CR alone, or not ended at all.
TEST_F(Transfer, SendsAFileToTheDeviceHoweverTheLineCutsItsReplies) {
    const Bytes file = random_bytes(40 * 512 + 100, 9);
    const fs::path path = make_file("device.bin", file);
    fs::create_directories(dir / "received");
    std::vector<sim::Step> steps = test::random_request_script(std::ssize(file), 5).steps;
    steps.insert(steps.begin(),
                 {sim::Step::raw_request("send1\n", 1), sim::Step::raw_request("send \t2\r", 2),
                  sim::Step::raw_request("send 3", 3)});
    const std::size_t requests = steps.size() - 1;
    const test::LineDelivery lines[] = {{false, 1}, {true, 1}, {true, 2}, {true, 3}};
    // Longer than the simulator's pauses inside a reply can ever stretch on a loaded machine, as
    // in the soak; "send 3" with no line end still counts as complete after it.
    transfer().set_reply_quiet(500ms);
    for (const test::LineDelivery& line : lines) {
        SCOPED_TRACE(line.split ? "split, seed " + std::to_string(line.seed) : "whole");
        const test::DeviceReport r = test::send_through_console(
            transfer(), a, path, file, steps, dir / "received", std::chrono::seconds(60), line);
        EXPECT_EQ(r.ended, "ack");
        EXPECT_EQ(r.requests, requests) << "the device asked again after a bad frame";
        EXPECT_EQ(r.frames_ok, requests);
        EXPECT_EQ(r.frames_bad + r.frames_wrong + r.line_faults, 0u) << r.first_fault;
        EXPECT_TRUE(r.saved_equal);
        EXPECT_FALSE(transfer().active());
        EXPECT_TRUE(console_text().empty()) << console_text();
        transfer_window().hide();
    }
}

TEST_F(Transfer, OkHidesTheWindowForTheRestOfTheTransfer) {
    const Bytes file = random_bytes(2000, 3);
    transfer().on_file_chosen(make_file("big.bin", file).string());
    device_received();
    ask("send 0\r\n", 521);
    ASSERT_TRUE(transfer_window().get_visible());
    transfer_window().ok_button().clicked();
    EXPECT_FALSE(transfer_window().get_visible());
    ask("send 1\r\n", 521);
    EXPECT_FALSE(transfer_window().get_visible());
    EXPECT_EQ(bar_text(), "50 pct");
    EXPECT_TRUE(transfer().active());

    // The window manager's close hides it too, and it is there for the next transfer.
    transfer_window().show_all();
    transfer_window().close();
    EXPECT_TRUE(pump_until([&] { return !transfer_window().get_visible(); }));
    transfer().on_file_chosen(make_file("next.bin", file).string());
    EXPECT_EQ(transfer_window().label().get_text(), "Sending file: next.bin");
    EXPECT_EQ(bar_text(), "50 pct") << "the bar keeps the last transfer's state until a block";
    device_received();
    ask("send 0\r\n", 521);
    EXPECT_TRUE(transfer_window().get_visible());
    EXPECT_EQ(bar_text(), "25 pct");
}

// However a transfer ends, it says so under the bar, "Stop" and "Stop Sending" go insensitive,
// and the device's text shows in the console again. "Stop" sends nothing: the protocol has
// nothing to say it with. "Stop Sending" in the main window's menu does what "Stop" does, also
// once the transfer window is closed.
TEST_F(Transfer, StopAndTheDevicesOwnEndEachSayHowItEnded) {
    enum class By { device, stop, menu };
    const struct {
        By by;
        const char* end; // what the device writes
        const char* line;
    } cases[] = {{By::device, "ack\r\n", "Done"},
                 {By::device, "can\r\n", "Cancelled by the device"},
                 {By::stop, "", "Stopped"},
                 {By::menu, "", "Stopped"}};
    const Bytes file = random_bytes(1300, 10);
    const auto stop_sending_enabled = [&] {
        return window().get_action_group("win")->get_action_enabled("stop-sending");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.by == By::menu ? ", from the menu" : ""));
        window().console().clear();
        EXPECT_FALSE(stop_sending_enabled());
        transfer().on_file_chosen(make_file("ends.bin", file).string());
        device_received();
        EXPECT_TRUE(transfer_window().stop_button().get_sensitive());
        EXPECT_TRUE(stop_sending_enabled());
        EXPECT_EQ(ask("send 0\r\n", 521), expected_frame(0, file));
        switch (c.by) {
        case By::device:
            a.device_writes(c.end);
            ASSERT_TRUE(pump_until([&] { return !transfer().active(); }));
            break;
        case By::stop:
            transfer_window().stop_button().clicked();
            EXPECT_FALSE(transfer().active());
            break;
        case By::menu:
            transfer_window().ok_button().clicked();
            ASSERT_FALSE(transfer_window().get_visible());
            window().activate("stop-sending");
            EXPECT_FALSE(transfer().active());
            break;
        }
        EXPECT_FALSE(transfer().file_fd());
        EXPECT_FALSE(transfer_window().stop_button().get_sensitive());
        EXPECT_FALSE(stop_sending_enabled());
        EXPECT_EQ(window().status().get_text(), a.slave_path + " · 57600 8N1");
        EXPECT_EQ(transfer_window().progress_line().get_text(), c.line);
        EXPECT_EQ(bar_text(), "33 pct") << "the bar keeps what was done";
        EXPECT_TRUE(device_received(30ms).empty());

        // The device starts afresh: its text, requests included, is text again.
        a.device_writes("booted\r\nsend 1\r\n");
        EXPECT_TRUE(pump_until([&] { return console_text() == "booted\r\nsend 1\r\n"; }))
            << console_text();
        EXPECT_TRUE(device_received(30ms).empty());
        pump_for(600ms); // a progress timer left running would change the line
        EXPECT_EQ(transfer_window().progress_line().get_text(), c.line);
    }
}

// The line under the bar: bytes served of the file's size, the rate and the time left once
// there is a rate; updated a few times a second, not at every block.
TEST_F(Transfer, TheProgressLineSaysHowFarAndHowFastNotAtEveryBlock) {
    const Bytes file = random_bytes(300 * 512 + 44, 11);
    const fs::path path = make_file("long.bin", file);
    transfer().on_file_chosen(path.string());
    EXPECT_EQ(transfer_window().progress_line().get_text(), "0 B of 150 KiB");
    device_received();
    int updates = 0;
    transfer_window().progress_line().property_label().signal_changed().connect([&] { ++updates; });
    std::size_t block = 0;
    const auto line = [&] { return std::string(transfer_window().progress_line().get_text()); };
    // The device asks for 200 blocks, one after another, and the line comes to show them with a
    // rate and a time left. On a slow machine it shows a time left before the last block, so the
    // wait is for the line of the last block, which the next update brings.
    ASSERT_TRUE(pump_until(
        [&] {
            if (block < 200) {
                const Bytes frame = expected_frame(static_cast<std::int64_t>(block), file);
                EXPECT_EQ(ask("send " + std::to_string(block) + "\r\n", frame.size()), frame);
                ++block;
            }
            return block == 200 && line().starts_with("100 KiB of 150 KiB · ") &&
                   line().ends_with(" left");
        },
        20s))
        << line();
    EXPECT_LT(updates, 100) << "the line changes with every block";
}

// A screen reader reads the bar's "N pct" and the line; a long name does not widen the window
// past the screen, yet stays whole where it is read rather than looked at.
TEST_F(Transfer, ProgressIsAccessibleAndALongNameKeepsTheWindowNarrow) {
    const std::string name = std::string(220, 'n') + "-end.bin"; // 228 bytes
    transfer().on_file_chosen(make_file(name, random_bytes(1300, 12)).string());
    device_received();
    ask("send 0\r\n", 521);
    EXPECT_EQ(transfer_window().label().get_text(), "Sending file: " + name);
    EXPECT_EQ(transfer_window().label().get_tooltip_text(), name);
    EXPECT_EQ(transfer_window().label().get_accessible()->get_description(), name);
    EXPECT_EQ(transfer_window().progress_bar().get_accessible()->get_description(), "33 pct");
    EXPECT_EQ(transfer_window().progress_line().get_accessible()->get_name(),
              transfer_window().progress_line().get_text());
    const auto relations = transfer_window().progress_bar().get_accessible()->get_relation_set();
    EXPECT_TRUE(relations->get_relation(Atk::RELATION_DESCRIBED_BY));

    ASSERT_TRUE(pump_until([&] { return transfer_window().get_mapped(); }));
    const int screen = transfer_window().get_screen()->get_width();
    int minimum = 0;
    int natural = 0;
    transfer_window().get_preferred_width(minimum, natural);
    EXPECT_LE(natural, std::min(screen, 800)) << "screen " << screen;
    EXPECT_LE(transfer_window().get_width(), screen);
}

TEST_F(Transfer, RefusesFilesThatCannotBeSentAndSendsNothing) {
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir / "huge.img";
    {
        unique_fd fd(::open(huge.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::ftruncate(fd.get(), std::int64_t{1} << 31), 0); // sparse: costs no disk
    }
    const struct {
        fs::path path;
        const char* says;
    } cases[] = {
        {dir / "missing.txt", "No such file or directory"},
        {dir, "folder"},
        {fifo, "pipe"},
        {"/dev/null", "device"},
        {huge, "too large"},
        {make_file("two\nlines", {1, 2}), "control character"},
        {make_file("tab\there", {1, 2}), "control character"},
        {make_file(std::string(248, 'n'), {1}), "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        transfer().on_file_chosen(c.path.string());
        EXPECT_FALSE(transfer().active());
        EXPECT_FALSE(transfer().file_fd());
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_NE(messages()[0].find(c.says), std::string::npos) << messages()[0];
        EXPECT_TRUE(device_received(30ms).empty());
        dismiss_messages();
    }
    // The longest name that fits still goes out, byte for byte, as does a name that is not UTF-8.
    transfer().on_file_chosen(make_file(std::string(247, 'n'), {1}).string());
    EXPECT_EQ(device_received().size(), 256u);
    transfer().on_file_chosen(make_file("caf\xe9", {1}).string());
    EXPECT_EQ(device_received(), announcement("rcv caf\xe9 1"));
    EXPECT_EQ(transfer_window().label().get_text(), "Sending file: caf\xef\xbf\xbd");
    EXPECT_TRUE(messages().empty());

    port().close_port();
    transfer().on_file_chosen(make_file("ok.txt", {1}).string());
    EXPECT_FALSE(transfer().active());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("No port is open"), std::string::npos) << messages()[0];
}

TEST_F(Transfer, ANewFileOrPortEndsTheTransferOnIt) {
    const Bytes first = random_bytes(1300, 4);
    transfer().on_file_chosen(make_file("first", first).string());
    device_received();
    ask("send 0\r\n", 521);
    const int first_fd = transfer().file_fd().get();

    // Another file: the first is closed and the counting starts afresh.
    const Bytes second = random_bytes(600, 5);
    transfer().on_file_chosen(make_file("second", second).string());
    EXPECT_EQ(device_received(), announcement("rcv second 600"));
    EXPECT_EQ(transfer().progress().blocks_done, 0);
    EXPECT_EQ(transfer().progress().total_blocks, 2);
    EXPECT_EQ(::fcntl(first_fd, F_GETFD) == -1 || first_fd == transfer().file_fd().get(), true);
    EXPECT_EQ(ask("send 0\r\n", 521), expected_frame(0, second));

    // Commands still go out during a transfer, framed as always.
    window().command_entry().set_text("abc");
    window().command_entry().activate();
    EXPECT_EQ(device_received(), (Bytes{0x61, 0x62, 0x63, 0x0A, 0x46, 0x02}));

    // Another port ends the transfer; the console shows the device's text again.
    button_b().set_active(true);
    EXPECT_FALSE(transfer().active());
    EXPECT_FALSE(transfer().file_fd());
    b.device_writes("send 1\r\n");
    EXPECT_TRUE(pump_until([&] { return console_text() == "send 1\r\n"; }));

    // So does the port going dead.
    transfer().on_file_chosen(make_file("third", second).string());
    b.device_drain(50ms);
    EXPECT_TRUE(transfer().active());
    b.master.reset();
    ASSERT_TRUE(pump_until([&] { return !port().is_open(); }));
    EXPECT_FALSE(transfer().active());
    EXPECT_FALSE(transfer().file_fd());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("stopped working"), std::string::npos) << messages()[0];
    EXPECT_NE(messages()[0].find("The transfer of \"third\" ended with it."), std::string::npos)
        << messages()[0];
}

TEST_F(Transfer, AFailedBlockReadSendsNoFrameAndSaysSoOnce) {
    transfer().on_file_chosen(make_file("data", random_bytes(1300, 6)).string());
    device_received();
    // The file turns unreadable: reading a folder fails with EISDIR.
    const unique_fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::dup2(folder.get(), transfer().file_fd().get()), transfer().file_fd().get());
    a.device_writes("send 0\r\n");
    EXPECT_TRUE(device_received().empty());
    a.device_writes("send 0\r\n");
    EXPECT_TRUE(device_received().empty());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Is a directory"), std::string::npos) << messages()[0];
    EXPECT_EQ(shown_dialogs()[0]->get_transient_for(), &transfer_window());
    EXPECT_EQ(transfer().progress().blocks_done, 0);
    EXPECT_TRUE(transfer().active());
}

// The device asks, the file answers as it is now: a file that shrinks mid-transfer is sent as it
// has become, a file that vanishes after it was chosen is refused.
TEST_F(Transfer, AnswersFromTheFileAsItIsNow) {
    const Bytes file = random_bytes(1300, 8);
    const fs::path path = make_file("shrinks", file);
    transfer().on_file_chosen(path.string());
    device_received();
    ASSERT_EQ(::truncate(path.c_str(), 600), 0);
    const Bytes now(file.begin(), file.begin() + 600);
    EXPECT_EQ(ask("send 1\r\n", 5 + 88 + 4), expected_frame(1, now));
    EXPECT_EQ(ask("send 2\r\n", 9), expected_frame(2, now));
    EXPECT_EQ(ask("send 0\r\n", 521), expected_frame(0, now));

    const fs::path gone = make_file("vanishes", file);
    fs::remove(gone);
    transfer().on_file_chosen(gone.string());
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("No such file"), std::string::npos) << messages()[0];
    EXPECT_TRUE(device_received(30ms).empty());
}

TEST_F(Transfer, EachSendMakesAnIndependentChooser) {
    const fs::path one = make_file("one.txt", {1});
    window().send_button().clicked();
    window().send_button().clicked();
    ASSERT_EQ(choosers().count(), 2u);
    Gtk::FileChooserDialog& first = choosers().chooser(0);
    Gtk::FileChooserDialog& second = choosers().chooser(1);
    EXPECT_NE(&first, &second);

    first.response(Gtk::RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([&] { return choosers().count() == 1u; }));
    EXPECT_EQ(&choosers().chooser(0), &second);
    EXPECT_FALSE(transfer().active());
    EXPECT_TRUE(device_received(30ms).empty());

    second.set_filename(one.string());
    ASSERT_TRUE(pump_until([&] { return second.get_filename() == one.string(); }));
    second.response(Gtk::RESPONSE_OK);
    EXPECT_EQ(device_received(), announcement("rcv one.txt 1"));
    EXPECT_TRUE(transfer().active());
}

} // namespace
} // namespace vantle
