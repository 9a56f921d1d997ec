// SPDX-License-Identifier: GPL-3.0-or-later
// The console destroyed while its timers wait: each goes with its owner, so none of them runs on
// what is gone when its time comes (AddressSanitizer, in the sanitizer build, says so if one
// does).
#include "support/console_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <functional>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;

class Lifetime : public test::ConsoleFixture {
protected:
    // Port A is a link, which a test can point at something else.
    PortTable port_table() override {
        std::string pattern = ::testing::TempDir() + "vantle-lifetime-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        link = dir / "port";
        fs::create_symlink(a.slave_path, link);
        return {{"A", link.string()}, {"B", b.slave_path}};
    }
    void TearDown() override {
        ConsoleFixture::TearDown();
        fs::remove_all(dir);
    }

    // A transfer to the device on B, which has not asked for anything yet.
    void start_transfer() {
        button_b().set_active(true);
        const fs::path file = dir / "notes.txt";
        std::ofstream(file) << std::string(3000, 'n');
        transfer().on_file_chosen(file.string());
        ASSERT_TRUE(transfer().active());
    }

    fs::path dir;
    fs::path link;
};

TEST_F(Lifetime, TimersGoWithTheConsole) {
    struct Pending {
        const char* name;
        std::function<void()> arrange; // leaves the timer waiting
        std::function<bool()> waiting;
        std::chrono::milliseconds due; // when it would run, at the latest
    };
    test::PtyPair device; // behind the link for the last case
    const Pending cases[] = {
        {"the progress line's timer", [&] { start_transfer(); },
         [&] { return transfer().progress_timer_pending() && !transfer().rest_timer_pending(); },
         500ms},
        {"the quiet timer of a reply without a line end",
         [&] {
             start_transfer();
             b.device_writes("send 1");
             ASSERT_TRUE(pump_until([&] { return transfer().rest_timer_pending(); }));
         },
         [&] { return transfer().rest_timer_pending() && transfer().progress_timer_pending(); },
         500ms},
        {"the deletion of a chooser that has closed",
         [&] {
             window().send_button().clicked();
             ASSERT_EQ(choosers().count(), 1u);
             choosers().chooser(0).response(Gtk::RESPONSE_CANCEL);
         },
         [&] { return choosers().count() == 1 && !choosers().chooser(0).get_visible(); }, 10ms},
        // A node that is back but does not open: tried again in a while.
        {"the retry of a port that went away",
         [&] {
             button_a().set_active(true);
             ASSERT_TRUE(port().is_open());
             a.master.reset();
             ASSERT_TRUE(pump_until([&] { return !port().waiting_path().empty(); }));
             fs::remove(link);
             std::ofstream(dir / "not a terminal") << "x";
             fs::create_symlink(dir / "not a terminal", link);
             ASSERT_TRUE(pump_until([&] { return port().retry_pending(); }));
         },
         [&] { return port().retry_pending(); }, 1500ms},
        {"the note of a port's return",
         [&] {
             fs::remove(link);
             fs::create_symlink(device.slave_path, link);
             button_a().set_active(true);
             device.master.reset();
             ASSERT_TRUE(pump_until([&] { return !port().waiting_path().empty(); }));
             fs::remove(link);
             fs::create_symlink(b.slave_path, link); // made again, to a device that is there
             ASSERT_TRUE(pump_until([&] { return port().is_open(); }));
         },
         [&] { return port().reconnected_note_pending(); },
         std::chrono::milliseconds(PortSession::reconnected_note_ms)},
    };
    for (const Pending& c : cases) {
        SCOPED_TRACE(c.name);
        make_console({{"A", link.string()}, {"B", b.slave_path}});
        window().show();
        ASSERT_TRUE(pump_until([&] { return window().get_mapped(); }));
        c.arrange();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(c.waiting());
        app.reset();
        pump_for(c.due + 200ms);
    }
}

} // namespace
} // namespace vantle
