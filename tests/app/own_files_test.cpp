// SPDX-License-Identifier: GPL-3.0-or-later
// The console's own files, its settings and its command history, whatever the user has put at
// their paths, and shared with other consoles: nothing there holds up the window, nothing is
// changed through a link, and a failure is said once, in the message bar too.
#include "app/lock_retry.hpp"
#include "link/history_file.hpp"
#include "support/child_process.hpp"
#include "support/console_fixture.hpp"
#include "support/fifo_guard.hpp"
#include "support/keys.hpp"
#include "support/own_file_paths.hpp"
#include "support/shown_window.hpp"
#include "support/standard_error.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <signal.h>
#include <sys/file.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::pump_until;
using Entries = std::vector<std::string>;

std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class OwnFiles : public test::OpenConsoleFixture {
protected:
    std::string settings_path() const { return (dir / "config" / "settings.ini").string(); }
    std::string history_path() const { return (dir / "state" / "history").string(); }

    // A console of its own for each case: each says a failing file once in its life.
    void new_console() {
        app.reset();
        make_console(port_table());
        window().show();
        ASSERT_TRUE(pump_until([&] { return window().get_mapped(); }));
        button_a().set_active(true);
        ASSERT_TRUE(port().is_open());
    }
    ViewSettings settings_in_file() {
        std::error_code error;
        return load_settings(settings_path(), error);
    }
    Entries history_in_file() {
        std::error_code error;
        return load_history(history_path(), error);
    }
    // The window's main loop runs: a timer set now fires.
    bool window_lives() {
        bool fired = false;
        ScopedConnection timer = Glib::signal_timeout().connect(
            [&] {
                fired = true;
                return false;
            },
            10);
        return pump_until([&] { return fired; }, 2s);
    }
};

// A named pipe as settings.ini or as the history, found at start or at a save, is refused at once,
// in one message that names its whole path and what it is; the window goes on, and what comes
// after says nothing more.
TEST_F(OwnFiles, ANamedPipeHoldsNothingUp) {
    struct Case {
        const char* name;
        bool settings;
        bool at_start;
    };
    const Case cases[] = {
        {"settings at start", true, true},
        {"settings at a save", true, false},
        {"history at start", false, true},
        {"history at a save", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        new_console();
        const std::string path = c.settings ? settings_path() : history_path();
        fs::create_directories(fs::path(path).parent_path());
        fs::remove(path);
        auto open = [&] {
            if (c.settings)
                app->settings().open(path);
            else
                history().open_history(path);
        };
        auto change = [&] {
            if (c.settings)
                window().activate("show-time");
            else
                enter("status");
        };
        test::StandardError err;
        const auto start = std::chrono::steady_clock::now();
        std::optional<test::FifoGuard> pipe;
        if (c.at_start)
            pipe.emplace(path);
        open();
        if (!c.at_start) {
            pipe.emplace(path);
            change();
        }
        EXPECT_FALSE(pipe->ran_out());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_TRUE(window_lives());
        const auto said = messages();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(path), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("It is a named pipe."), std::string::npos) << said[0];
        change();
        change();
        EXPECT_EQ(messages(), said);
        const std::string line = err.text();
        EXPECT_EQ(lines_in(line), 1u) << line;
        EXPECT_NE(line.find(path + ": It is a named pipe"), std::string::npos) << line;
        pipe.reset();
        fs::remove(path);
    }
}

// The real program, with named pipes for both its files: its window shows, and it ends when told
// to, each file said once on standard error.
TEST_F(OwnFiles, TheProgramStartsAndEndsWithNamedPipesForItsFiles) {
    fs::create_directories(dir / "config" / "vantle-console");
    fs::create_directories(dir / "state" / "vantle-console");
    const std::string settings = (dir / "config" / "vantle-console" / "settings.ini").string();
    const std::string history = (dir / "state" / "vantle-console" / "history").string();
    test::FifoGuard settings_pipe(settings, 60s), history_pipe(history, 60s);
    const std::string name = "vantle-own-files-" + std::to_string(::getpid());
    test::ChildProcess console({"/usr/bin/env", "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                "XDG_STATE_HOME=" + (dir / "state").string(), VANTLE_CONSOLE_BINARY,
                                "--name=" + name});
    EXPECT_TRUE(test::main_window_shows(console, name));
    EXPECT_EQ(console.end_with(SIGTERM, 10s), 0);
    const std::string said = console.err();
    EXPECT_EQ(lines_in(said), 2u) << said;
    for (const std::string& path : {settings, history})
        EXPECT_NE(said.find(path + ": It is a named pipe"), std::string::npos) << said;
}

// Two consoles share one settings file: each keeps the other's changes of other settings.
TEST_F(OwnFiles, TwoConsolesKeepEachOthersSettings) {
    app->settings().open(settings_path());
    ConsoleApp other({{"B", b.slave_path}});
    other.settings().open(settings_path());
    window().activate("show-time");
    other.window().activate("show-control-codes");
    other.window().activate("zoom-in");
    window().activate("carriage-return-moves");
    EXPECT_EQ(settings_in_file(), (ViewSettings{.show_control_codes = true,
                                                .show_time = true,
                                                .carriage_return_to_line_start = true,
                                                .font_points = 14}));
}

// Another console holds a file's lock: the change is not waited for, and goes into the file once
// the lock is free. One held for too long costs the file what waited, said once; the history
// keeps it for the run.
TEST_F(OwnFiles, ALockHeldElsewhereIsTriedAgainFromATimer) {
    fs::create_directories(dir / "config");
    std::ofstream(settings_path()) << "[View]\n";
    app->settings().open(settings_path());
    unique_fd holder(::open(settings_path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    window().activate("show-time");
    EXPECT_FALSE(settings_in_file().show_time);
    holder.reset();
    EXPECT_TRUE(pump_until([&] { return settings_in_file().show_time; }));

    fs::create_directories(dir / "state");
    std::ofstream(history_path()) << "";
    history().open_history(history_path());
    holder = unique_fd(::open(history_path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    enter("one");
    enter("two");
    EXPECT_EQ(history_in_file(), Entries{});
    holder.reset();
    EXPECT_TRUE(pump_until([&] { return history_in_file() == Entries{"one", "two"}; }));
    EXPECT_TRUE(messages().empty());

    holder = unique_fd(::open(history_path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    test::StandardError err;
    enter("three");
    ASSERT_TRUE(pump_until([&] { return !messages().empty(); }, LockRetry::patience + 2s));
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "The command history could not be saved to " + history_path() +
                              " Locked by another program for too long. The commands sent are "
                              "kept for this run only."});
    EXPECT_EQ(lines_in(err.text()), 1u) << err.text();
    holder.reset();
    EXPECT_EQ(history_in_file(), (Entries{"one", "two"}));
    EXPECT_EQ(history().commands().entries(), (Entries{"one", "two", "three"}));
}

// Links to /dev/null for both files: nothing is kept, the links stay, the node they lead to is not
// changed, and each is said once, on standard error only: it is what the user asked for.
TEST_F(OwnFiles, LinksToTheNullDeviceKeepNothing) {
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "state");
    const std::string null = test::null_device_at(dir / "null");
    const mode_t before = test::mode_of(null);
    fs::create_symlink(null, settings_path());
    fs::create_symlink(null, history_path());
    test::StandardError err;
    app->settings().open(settings_path());
    history().open_history(history_path());
    window().activate("show-time");
    enter("secret");
    EXPECT_TRUE(messages().empty());
    const std::string said = err.text();
    EXPECT_EQ(lines_in(said), 2u) << said;
    for (const std::string& path : {settings_path(), history_path()}) {
        EXPECT_NE(said.find(path + " leads to /dev/null"), std::string::npos) << said;
        EXPECT_TRUE(test::is_link(path)) << path;
    }
    EXPECT_EQ(test::mode_of(null), before);
}

} // namespace
} // namespace vantle
