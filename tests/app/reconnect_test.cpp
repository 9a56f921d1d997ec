// A port that stops working while open is waited for and opened again when its node is back.
// The port here is a link to a link, as /dev/serial/by-id/… leads to /dev/ttyUSB0: by-id/vantle
// points at ../nodes/tty, which points at the pty that plays the device. Unplugging closes the
// pty's master and removes nodes/tty; plugging back makes nodes/tty afresh, to a new pty.
#include "link/fd_io.hpp"
#include "support/console_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "support/termios_check.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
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
        port = (dir / "by-id" / "vantle").string();
        plug();
        return {{"A", port}, {"B", b.slave_path}};
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        fs::remove_all(dir);
    }

    // A new device behind nodes/tty: a fresh pty, as a USB adapter comes back as a new node.
    void plug() {
        device = std::make_unique<PtyPair>();
        fs::create_symlink(device->slave_path, dir / "nodes" / "tty");
    }
    void unplug() {
        device->master.reset();
        fs::remove(dir / "nodes" / "tty");
    }

    std::string status() { return window().status().get_text(); }
    bool waiting() { return !state.link.is_open() && button_a().get_active(); }
    bool reconnected() {
        // "Reconnected to PATH at HH:MM:SS"
        const std::string text = status(), prefix = "Reconnected to " + port + " at ";
        if (!state.link.is_open() || state.link.path() != port || !text.starts_with(prefix))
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
                  port + " stopped working (Input/output error) · waiting for it to come back");
        EXPECT_TRUE(shown_dialogs().empty());
        const auto shown = messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(port + " has stopped working"), std::string::npos) << shown[0];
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
    std::string port;
    std::unique_ptr<PtyPair> device;
};

enum class While { idle, flood, transfer };

TEST_F(Reconnect, ComesBackByItselfAfterAnUnplug) {
    const fs::path file = dir / "notes.txt";
    std::ofstream(file) << std::string(5000, 'n');
    for (While when : {While::idle, While::flood, While::transfer}) {
        SCOPED_TRACE(static_cast<int>(when));
        button_a().clicked(); // the button stays chosen from the round before
        ASSERT_TRUE(state.link.is_open());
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
            on_file_chosen(state, file.string());
            device->device_writes("send 0\r\n");
            ASSERT_TRUE(pump_until([&] { return state.progress.blocks_done == 1; }));
        }
        unplug();
        ASSERT_TRUE(pump_until([&] { return !state.link.is_open(); }, 20s));
        EXPECT_FALSE(state.transfer_active);
        expect_waiting_once();

        plug();
        const termios fresh = test::make_distinctive(device->slave.get());
        ASSERT_TRUE(pump_until([&] { return reconnected(); }, 10s)) << status();
        EXPECT_TRUE(test::at_line_settings(device->slave.get()));
        EXPECT_TRUE(messages().empty()) << messages()[0];
        expect_first_line_whole();
        // Its settings were saved afresh, from the new node: they go back to it on close.
        close_port(state);
        EXPECT_TRUE(test::same_line(test::settings_of(device->slave.get()), fresh));
    }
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
               port + " is back but cannot be opened yet (Permission denied) · waiting for it";
    })) << status();
    EXPECT_FALSE(state.link.is_open());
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
        EXPECT_FALSE(state.port_watch.active());
        EXPECT_EQ(status(), to_none ? "No port" : b.slave_path + " · 57600 8N1");
        plug();
        pump_for(300ms); // time enough for a watch left behind to open it
        EXPECT_EQ(state.link.path(), to_none ? "" : b.slave_path);
        EXPECT_FALSE(button_a().get_active());
    }
}

// The folders watched: the link's own, then those of where each link leads.
TEST_F(Reconnect, WatchesTheFoldersOnTheWayToTheNode) {
    const std::vector<std::string> expected = {(dir / "by-id").string(), (dir / "nodes").string(),
                                               "/dev/pts"};
    EXPECT_EQ(folders_on_the_way(port), expected);
    // Gone, and its folder too: the nearest folder that is still there stands in.
    unplug();
    fs::remove_all(dir / "nodes");
    EXPECT_EQ(folders_on_the_way(port),
              (std::vector<std::string>{(dir / "by-id").string(), dir.string()}));
}

} // namespace
} // namespace vantle
