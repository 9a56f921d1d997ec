// SPDX-License-Identifier: GPL-3.0-or-later
// A port that stops working while open is waited for and opened again when its node is back.
// The port here is a link to a link, as /dev/serial/by-id/… leads to /dev/ttyUSB0: by-id/vantle
// points at ../nodes/tty, which points at the pty that plays the device. Unplugging closes the
// pty's master and removes nodes/tty; plugging back makes nodes/tty afresh, to a new pty.
#include "link/fd_io.hpp"
#include "support/console_fixture.hpp"
#include "support/reused_pty.hpp"
#include "support/scratch_dir.hpp"
#include "support/termios_check.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PtyPair;
using test::pump_for;
using test::pump_until;

class Reconnect : public test::ConsoleFixture {
protected:
    PortTable port_table() override {
        std::string pattern = ::testing::TempDir() + "vantle-reconnect-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        fs::create_directories(dir / "by-id");
        fs::create_directories(dir / "nodes");
        fs::create_symlink("../nodes/tty", dir / "by-id" / "vantle");
        port_path = (dir / "by-id" / "vantle").string();
        plug();
        return {{"A", port_path}, {"B", b.slave_path}};
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        fs::remove_all(dir);
    }

    // A new device behind nodes/tty: a fresh pty, as a USB adapter comes back as a new node. A
    // device that talks at once has said `first_words` before the console can open it again.
    void plug(const std::string& first_words = "") {
        device = std::make_unique<PtyPair>();
        device->device_writes(first_words);
        ASSERT_TRUE(device->wait_until_queued(first_words.size()));
        fs::create_symlink(device->slave_path, dir / "nodes" / "tty");
    }
    void unplug() {
        device->master.reset();
        fs::remove(dir / "nodes" / "tty");
    }

    std::string status() { return window().status().get_text(); }
    bool waiting() { return !port().is_open() && button_a().get_active(); }
    bool reconnected() {
        // "Reconnected to PATH at HH:MM:SS"
        const std::string text = status(), prefix = "Reconnected to " + port_path + " at ";
        if (!port().is_open() || port().link().path() != port_path || !text.starts_with(prefix))
            return false;
        const std::string time = text.substr(prefix.size());
        return time.size() == 8 && time[2] == ':' && time[5] == ':' &&
               std::all_of(time.begin(), time.end(),
                           [](char c) { return std::isdigit(c) || c == ':'; });
    }
    // The gone port's state, its one message and nothing else up.
    void expect_waiting_once() {
        EXPECT_TRUE(waiting());
        EXPECT_EQ(status(),
                  port_path +
                      " stopped working (Input/output error) · waiting for it to come back");
        EXPECT_TRUE(shown_dialogs().empty());
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(port_path + " has stopped working"), std::string::npos) << shown[0];
    }
    // The message of the port's return, in place of the one of its going, says what the status
    // line says.
    void expect_told_of_return() {
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], status() + " ");
        EXPECT_EQ(window().messages().bar().get_message_type(), Gtk::MESSAGE_INFO);
    }
    // The device's first words after its return, cut everywhere: all of them are shown.
    void expect_first_line_whole() {
        window().console().clear();
        const std::string boot = "vantle boot 1.2: ready\r\n";
        for (char c : boot) {
            device->device_writes(std::string(1, c));
            pump_for(2ms);
        }
        EXPECT_TRUE(pump_until([&] { return console_text() == boot; })) << console_text();
    }

    fs::path dir;
    std::string port_path;
    std::unique_ptr<PtyPair> device;
};

enum class While { idle, flood, transfer };

TEST_F(Reconnect, ComesBackByItselfAfterAnUnplug) {
    const fs::path file = dir / "notes.txt";
    std::ofstream(file) << std::string(5000, 'n');
    for (While when : {While::idle, While::flood, While::transfer}) {
        SCOPED_TRACE(static_cast<int>(when));
        button_a().clicked(); // the button stays chosen from the round before
        ASSERT_TRUE(port().is_open());
        std::atomic<bool> stop{false}, stopped{false};
        std::thread flood;
        if (when == While::flood) {
            // A writer of its own descriptor, ended before the unplug so that the master closes.
            flood = std::thread([&, fd = unique_fd(::dup(device->master.get()))] {
                const std::vector<std::uint8_t> chunk(16 * 1024, 'f');
                while (!stop && !write_all(fd.get(), chunk)) {
                }
                stopped = true;
            });
            ASSERT_TRUE(pump_until([&] { return console_text().size() > 100000; }, 20s));
            stop = true;
            ASSERT_TRUE(pump_until([&] { return stopped.load(); }, 20s));
            flood.join();
        }
        if (when == While::transfer) {
            transfer().on_file_chosen(file.string());
            device->device_writes("send 0\r\n");
            ASSERT_TRUE(pump_until([&] { return transfer().progress().blocks_done == 1; }));
        }
        unplug();
        ASSERT_TRUE(pump_until([&] { return !port().is_open(); }, 20s));
        EXPECT_FALSE(transfer().active());
        expect_waiting_once();

        plug();
        const termios fresh = test::make_distinctive(device->slave.get());
        ASSERT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
        EXPECT_TRUE(test::at_line_settings(device->slave.get()));
        expect_told_of_return();
        expect_first_line_whole();
        // Its settings were saved afresh, from the new node: they go back to it on close.
        port().close_port();
        EXPECT_TRUE(test::same_line(test::settings_of(device->slave.get()), fresh));
    }
}

// "Reconnected to … at …" stays in the status line for a few seconds only, then the port's own
// line is back; the message keeps the time.
TEST_F(Reconnect, TheNoteOfTheReturnGivesWayToThePortsLine) {
    button_a().set_active(true);
    unplug();
    ASSERT_TRUE(pump_until([&] { return waiting(); }));
    plug();
    ASSERT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
    const std::string said = status();
    EXPECT_TRUE(port().reconnected_note_pending());
    expect_told_of_return();
    EXPECT_TRUE(pump_until([&] { return status() == port_path + " · 57600 8N1"; },
                           std::chrono::milliseconds(PortSession::reconnected_note_ms) + 20s))
        << status();
    EXPECT_FALSE(port().reconnected_note_pending());
    EXPECT_EQ(messages(), std::vector<std::string>{said + " "});
    EXPECT_TRUE(port().is_open());
}

// A device back from a reset prints its boot text at once, before the console has the port
// again: the reopening keeps it, from the first byte, wherever the console's open cuts it.
TEST_F(Reconnect, TheDevicesFirstWordsOnItsReturnAllShow) {
    std::string boot_log;
    for (int i = 0; i < 100; ++i)
        boot_log += "boot " + std::to_string(i) + ": " + std::string(20, 'a' + i % 26) + "\r\n";
    const std::string greeting = "vantle boot 1.2\r\nready\r\n";
    struct Case {
        std::string said, before;
    };
    std::vector<Case> cases = {{boot_log, boot_log}};
    for (std::size_t cut = 0; cut <= greeting.size(); ++cut)
        cases.push_back({greeting, greeting.substr(0, cut)});
    button_a().set_active(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.size()) + " of " + std::to_string(c.said.size()) +
                     " bytes before the open");
        unplug();
        ASSERT_TRUE(pump_until([&] { return waiting(); }));
        window().console().clear();
        plug(c.before);
        ASSERT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
        device->device_writes(c.said.substr(c.before.size()));
        EXPECT_TRUE(pump_until([&] { return console_text() == c.said; })) << console_text();
        dismiss_messages();
    }
}

// What the device prints once it is back starts a line of its own, with its own time, and so
// does what it prints when the same port is chosen again: not after the old prompt.
TEST_F(Reconnect, TheTextAfterAReturnStartsALineOfItsOwn) {
    button_a().set_active(true);
    window().console().set_show_time(true);
    device->device_writes("uart:~$ ");
    ASSERT_TRUE(pump_until([&] { return console_text() == "uart:~$ "; }));
    const ConsoleLines& lines = window().console().lines();
    const std::uint64_t prompt = lines.end().line;
    const std::int64_t prompt_time = lines.arrival_time(prompt);
    pump_for(20ms);
    unplug();
    ASSERT_TRUE(pump_until([&] { return waiting(); }));
    plug();
    ASSERT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
    device->device_writes("Vantle simulator ready\r\n");
    ASSERT_TRUE(pump_until([&] {
        return console_text() == "uart:~$ \nVantle simulator ready\r\n";
    })) << console_text();
    EXPECT_GT(lines.arrival_time(prompt + 1), prompt_time);

    device->device_writes("uart:~$ ");
    ASSERT_TRUE(pump_until([&] { return console_text().ends_with("\r\nuart:~$ "); }));
    button_a().clicked(); // the same port, opened afresh
    ASSERT_TRUE(pump_until([&] { return port().is_open(); }));
    device->device_writes("again\r\n");
    EXPECT_TRUE(pump_until([&] {
        return console_text() == "uart:~$ \nVantle simulator ready\r\nuart:~$ \nagain\r\n";
    })) << console_text();
}

// udev makes the node first and gives it its group a moment later: the first try is refused,
// the status says why, and the node is tried again until it opens. Permissions are checked here
// as an unprivileged user would meet them (the file-system uid of this thread only).
TEST_F(Reconnect, ANodeBackWithoutPermissionIsTriedAgain) {
    button_a().set_active(true);
    unplug();
    ASSERT_TRUE(pump_until([&] { return waiting(); }));

    constexpr uid_t nobody = 65534;
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    plug();
    ASSERT_EQ(::fchown(device->slave.get(), nobody, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::fchmod(device->slave.get(), 0), 0);
    struct FsUid {
        explicit FsUid(uid_t uid) { ::setfsuid(uid); }
        ~FsUid() { ::setfsuid(0); }
    } as_nobody(nobody);

    EXPECT_TRUE(pump_until([&] {
        return status() ==
               port_path + " is back but cannot be opened yet (Permission denied) · waiting for it";
    })) << status();
    EXPECT_FALSE(port().is_open());
    EXPECT_TRUE(button_a().get_active());

    ASSERT_EQ(::fchmod(device->slave.get(), 0600), 0); // as udev gives it its mode
    EXPECT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
}

// Another choice ends the waiting: "none" (nothing is opened when the node comes back), or
// another port (which opens as a press of its button does).
TEST_F(Reconnect, NoneOrAnotherPortEndsTheWaiting) {
    for (const bool to_none : {true, false}) {
        SCOPED_TRACE(to_none ? "none" : "another port");
        button_a().clicked();
        unplug();
        ASSERT_TRUE(pump_until([&] { return waiting(); }));
        if (to_none)
            window().none_button().set_active(true);
        else
            button_b().set_active(true);
        EXPECT_FALSE(port().port_watch().active());
        EXPECT_EQ(status(), to_none ? "No port" : b.slave_path + " · 57600 8N1");
        plug();
        pump_for(300ms); // time enough for a watch left behind to open it
        EXPECT_EQ(port().link().path(), to_none ? "" : b.slave_path);
        EXPECT_FALSE(button_a().get_active());
    }
}

// socat ended outright leaves its link behind, leading to a number the next terminal opened on
// the machine gets. That terminal is someone else's: it is neither opened nor locked, so its own
// program (another console here) has it. Once the link is made again, its device is opened.
TEST_F(Reconnect, ALinkLeftBehindOpensNoStrangersTerminal) {
    button_a().set_active(true);
    const std::string node = device->slave_path;
    device->master.reset();
    ASSERT_TRUE(pump_until([&] { return waiting(); }));
    device.reset(); // its last descriptor: the number is free

    test::ReusedPty stranger(node);
    ASSERT_TRUE(stranger.get());
    const termios theirs = test::make_distinctive(stranger->slave.get());
    EXPECT_EQ(fs::read_symlink(dir / "nodes" / "tty"), node);
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(test::same_line(test::settings_of(stranger->slave.get()), theirs));
    expect_waiting_once();
    ConsoleApp owner({{"T", node}});
    owner.window().port_button(0).set_active(true);
    EXPECT_TRUE(owner.port().is_open()) << owner.window().messages().bar_text();
    owner.port().close_port();

    fs::remove(dir / "nodes" / "tty");
    plug();
    EXPECT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
    EXPECT_TRUE(test::at_line_settings(device->slave.get()));
}

// A link is made afresh when one on the way to the node has been made since: removed and made
// again, to the same node or another. A link left as it was is not, nor is a node where it was.
TEST(LinksOnTheWay, TellALinkMadeAgainFromOneLeftBehind) {
    std::string pattern = ::testing::TempDir() + "vantle-links-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern, port = dir / "port", hop = dir / "hop";
    std::ofstream(dir / "tty1") << "";
    std::ofstream(dir / "tty2") << "";
    struct Case {
        const char* name;
        std::function<void()> change;
        bool afresh;
    };
    const Case cases[] = {
        {"left as it was", [] {}, false},
        {"the node behind it made again",
         [&] {
             fs::remove(dir / "tty1");
             std::ofstream(dir / "tty1") << "";
         },
         false},
        {"made again the same way",
         [&] {
             // Its inode number may be given again at once; where the file system's clock is
             // coarse, the change time then tells the new link only once that clock has moved on.
             struct stat old {
             }, probe{};
             ASSERT_EQ(::lstat(port.c_str(), &old), 0);
             do {
                 std::ofstream(dir / "probe") << "x";
                 ASSERT_EQ(::stat((dir / "probe").c_str(), &probe), 0);
             } while (probe.st_ctim.tv_sec == old.st_ctim.tv_sec &&
                      probe.st_ctim.tv_nsec == old.st_ctim.tv_nsec);
             fs::remove(port);
             fs::create_symlink("hop", port);
         },
         true},
        {"the link further on made again elsewhere",
         [&] {
             fs::remove(hop);
             fs::create_symlink("tty2", hop);
         },
         true},
        {"put in place by a rename",
         [&] {
             fs::create_symlink("tty2", dir / "new");
             fs::rename(dir / "new", hop);
         },
         true},
        {"a file where the link was",
         [&] {
             fs::remove(port);
             std::ofstream(port) << "";
         },
         false},
        {"gone", [&] { fs::remove(port); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(port);
        fs::remove(hop);
        fs::create_symlink("hop", port);
        fs::create_symlink("tty1", hop);
        const std::vector<LinkIdentity> known = links_on_the_way(port.string());
        ASSERT_EQ(known.size(), 2u);
        EXPECT_EQ(known[0].target, "hop");
        EXPECT_EQ(known[1].target, "tty1");
        EXPECT_FALSE(made_afresh(known, links_on_the_way(port.string())));
        c.change();
        EXPECT_EQ(made_afresh(known, links_on_the_way(port.string())), c.afresh);
    }
    EXPECT_TRUE(links_on_the_way((dir / "tty1").string()).empty());
    fs::remove_all(dir);
}

// The folders watched: the link's own, then those of where each link leads.
TEST_F(Reconnect, WatchesTheFoldersOnTheWayToTheNode) {
    const std::vector<std::string> expected = {(dir / "by-id").string(), (dir / "nodes").string(),
                                               "/dev/pts"};
    EXPECT_EQ(folders_on_the_way(port_path), expected);
    // Gone, and its folder too: the nearest folder that is still there stands in.
    unplug();
    fs::remove_all(dir / "nodes");
    EXPECT_EQ(folders_on_the_way(port_path),
              (std::vector<std::string>{(dir / "by-id").string(), dir.string()}));
}

} // namespace
} // namespace vantle
