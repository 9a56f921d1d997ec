// SPDX-License-Identifier: GPL-3.0-or-later
// The view's items and the zoom, kept across runs in the settings file; an option for its run
// only; and a file that cannot be read or written.
#include "support/child_process.hpp"
#include "support/console_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "support/shown_window.hpp"
#include "support/standard_error.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using test::pump_until;

// Whether `text` is one line that starts with `start`.
bool one_line_saying(const std::string& text, const std::string& start) {
    return text.starts_with(start) && text.size() > start.size() && text.back() == '\n' &&
           text.find('\n') == text.size() - 1;
}

class ViewSettings : public test::ScratchDir {
protected:
    fs::path path() { return dir / "vantle-console" / "settings.ini"; }
    vantle::ViewSettings in_file() {
        std::error_code error;
        const vantle::ViewSettings settings = load_settings(path().string(), error);
        EXPECT_FALSE(error) << error.message();
        return settings;
    }
    std::unique_ptr<ConsoleApp> start() {
        auto app = std::make_unique<ConsoleApp>(PortTable{});
        app->window().show();
        EXPECT_TRUE(pump_until([&] { return app->window().get_mapped(); }));
        return app;
    }
};

// Changed by the user, kept in the file; the next run starts with them, its scrollback shown so.
TEST_F(ViewSettings, TheViewsItemsAndTheZoomAreKeptAcrossRuns) {
    {
        auto app = start();
        app->settings().open(path().string());
        EXPECT_FALSE(fs::exists(path())) << "nothing changed, nothing written";
        MainWindow& window = app->window();
        for (const char* action :
             {"show-control-codes", "show-time", "carriage-return-moves", "zoom-in", "show-hex"})
            window.activate(action);
        EXPECT_EQ(in_file(), (vantle::ViewSettings{true, true, true, 14, true}));
        window.activate("show-time");
        EXPECT_EQ(in_file(), (vantle::ViewSettings{true, false, true, 14, true}));
    }
    auto app = start();
    app->settings().open(path().string());
    ConsoleView& console = app->window().console();
    EXPECT_TRUE(console.shows_control_codes());
    EXPECT_FALSE(console.shows_time());
    EXPECT_TRUE(console.carriage_return_moves());
    EXPECT_EQ(console.font_points(), 14);
    EXPECT_TRUE(console.shows_hex());
    console.append_text("\x1b[31mred\x1b[0m\r\n10%\r20%\r\n");
    EXPECT_EQ(console.text(), "1b 5b 33 31 6d 72 65 64  1b 5b 30 6d 0d 0a        .[31mred.[0m..\n"
                              "31 30 25 0d 32 30 25 0d  0a                       10%.20%..\n");
    app->window().activate("show-hex");
    EXPECT_EQ(in_file(), (vantle::ViewSettings{true, false, true, 14, false}));
    EXPECT_EQ(console.text(), "\x1b[31mred\x1b[0m\r\n10%\r20%\r\n")
        << "Show Control Codes again, as it was kept under the dump";
    app->window().activate("show-control-codes");
    EXPECT_EQ(console.text(), "red\r\n20%\r\n");
}

// An option sets an item for its run only: the file keeps its own value, until the user
// changes that item too.
TEST_F(ViewSettings, AnOptionSetsAnItemForItsRunOnly) {
    auto app = start();
    app->settings().show_time_for_this_run();
    app->settings().show_control_codes_for_this_run();
    app->settings().open(path().string());
    ConsoleView& console = app->window().console();
    EXPECT_TRUE(console.shows_time());
    EXPECT_TRUE(console.shows_control_codes());
    app->window().activate("carriage-return-moves");
    EXPECT_EQ(in_file(), (vantle::ViewSettings{false, false, true, 12}));
    app->window().activate("show-time");
    EXPECT_FALSE(console.shows_time());
    EXPECT_EQ(in_file(), (vantle::ViewSettings{false, false, true, 12}));
    app->window().activate("show-time");
    EXPECT_EQ(in_file(), (vantle::ViewSettings{false, true, true, 12})) << "the user's now";
}

// How lines are sent is kept too, in a group of its own; --send-as sets it for its run only.
TEST_F(ViewSettings, HowLinesAreSentIsKeptAndAnOptionSetsItForItsRunOnly) {
    {
        auto app = start();
        app->settings().send_as_for_this_run(SendAs::cr);
        app->settings().open(path().string());
        SendingControls& sending = app->window().sending();
        EXPECT_EQ(sending.send_as(), SendAs::cr);
        EXPECT_TRUE(app->window().status().get_text().raw().ends_with("text + CR"));
        app->window().activate("escapes-in-text");
        app->window().activate("backspace-sends-bs");
        app->window().activate("type-into-device");
        EXPECT_EQ(in_file().send_as, SendAs::command) << "the option's, for its run only";
        EXPECT_TRUE(in_file().escapes_in_text);
        sending.send_as_box().set_active_id("crlf");
        EXPECT_EQ(in_file().send_as, SendAs::crlf) << "the user's now";
    }
    std::ifstream file(path());
    std::stringstream text;
    text << file.rdbuf();
    for (const char* line :
         {"[Sending]\n", "\nSendAs=crlf\n", "\nEscapesInText=true\n", "\nBackspaceSendsBS=true\n"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
    auto app = start();
    app->settings().open(path().string());
    EXPECT_EQ(app->window().sending().send_as(), SendAs::crlf);
    EXPECT_TRUE(app->window().sending().escapes_in_text());
    EXPECT_EQ(app->window().sending().send_as_box().get_active_id(), "crlf");
    EXPECT_TRUE(app->window().sending().backspace_sends_bs());
    EXPECT_FALSE(app->window().sending().typing()) << "each run starts typing commands";
}

// A file that cannot be read, or written, is said once, on standard error and in the message
// bar, naming its whole path and what it is; the view's items work on, for this run.
TEST_F(ViewSettings, AFileThatCannotBeReadOrWrittenIsSaidOnce) {
    struct Case {
        const char* name;
        std::function<void()> before_start, after_start;
        std::string line; // on standard error
        std::string message;
    };
    const std::string file = path().string();
    const Case cases[] = {
        {"a folder where the file should be", [&] { fs::create_directories(path()); }, [] {},
         "vantle-console: the settings could not be read from " + file + ": It is a folder\n",
         "The settings could not be read from " + file +
             " It is a folder. The console starts with its own; what you change is kept for "
             "this run only."},
        {"a file where its folder should be", [] {},
         [&] { std::ofstream(path().parent_path()) << "not a folder"; },
         "vantle-console: the settings could not be kept in " + file + ": Not a directory\n",
         "The settings could not be kept in " + file +
             " The system said: Not a directory. What you change is kept for this run only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path().parent_path());
        c.before_start();
        test::StandardError err;
        auto app = start();
        app->settings().open(file);
        c.after_start();
        ConsoleView& console = app->window().console();
        for (int i = 0; i < 2; ++i) {
            app->window().activate("show-time");
            app->window().activate("zoom-in");
        }
        EXPECT_FALSE(console.shows_time());
        EXPECT_EQ(console.font_points(), 16);
        EXPECT_EQ(err.text(), c.line);
        MessageCenter& messages = app->window().messages();
        EXPECT_TRUE(messages.bar_shown());
        EXPECT_EQ(messages.bar_text(), c.message);
        fs::remove_all(path().parent_path());
    }
}

// The program itself: its options say so in --help, and set the items for the run.
TEST_F(ViewSettings, TheProgramsOptions) {
    test::ChildProcess help({VANTLE_CONSOLE_BINARY, "--help"}, true);
    ASSERT_EQ(help.finish(), 0);
    for (const char* option : {"--show-control-codes", "--show-time"})
        EXPECT_NE(help.out().find(option), std::string::npos) << option;

    // Its settings in a folder of this test's; a file there that cannot be read is said once
    // and the program goes on. A name of its own for its window, to know when that is up.
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    fs::create_directories(path());
    const std::string name = "vantle-settings-" + std::to_string(::getpid());
    test::ChildProcess console({VANTLE_CONSOLE_BINARY, "--name=" + name, "--show-time"});
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(test::main_window_shows(console, name));
    EXPECT_EQ(console.end_with(SIGTERM), 0);
    EXPECT_TRUE(
        one_line_saying(console.err(), "vantle-console: the settings could not be read from " +
                                           path().string() + ": "))
        << console.err();
}

} // namespace
} // namespace vantle
