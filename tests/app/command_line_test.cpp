// SPDX-License-Identifier: GPL-3.0-or-later
// The program as it is started: its options, the DEVICE argument, and what it prints.
#include "support/baud_rate_check.hpp"
#include "support/child_process.hpp"
#include "support/console_fixture.hpp"
#include "support/scratch_dir.hpp"
#include "support/termios_check.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::PtyPair;

// Waits, outside any main loop, for a condition another process brings about.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    // The steady clock keeps the wait its full length even if the system time is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the deadline is looked at, so it runs at least once. A slow
    // call to done() is not cut short and can carry the wait past the timeout.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One start of the program and what must come of it. The args leave out the program's own path,
// which the loop below puts in front.
struct Invocation {
    const char* name;
    std::vector<std::string> args;
    bool display; // --help, --version and refusals must work without one
    int status;
    std::string out; // found in standard output ("" for none at all)
    std::string err; // the whole of standard error
};

TEST(CommandLine, OptionsHelpVersionAndRefusals) {
    const std::string version = "vantle-console " VANTLE_VERSION "\n";
    // Bad arguments end with status 2 and one line on standard error; the last case has good
    // arguments but a device that cannot be opened, hence 255. Limits are tried from just outside
    // (4000001 bit/s, 10001 ms), and 10000 ms as still allowed. Accepted values are paired with
    // --version, so the run ends by itself with no device opened.
    const std::vector<Invocation> runs = {
        {"help", {"--help"}, false, 0, "Usage:\n  vantle-console [OPTION…] [DEVICE]\n", ""},
        {"version", {"--version"}, false, 0, version, ""},
        {"with a GTK option",
         {"--name=bench", "--class=Bench", "--version"},
         false,
         0,
         version,
         ""},
        {"unknown option",
         {"--frobnicate"},
         false,
         2,
         "",
         "vantle-console: Unknown option --frobnicate (see --help)\n"},
        {"two devices",
         {"/dev/a", "/dev/b"},
         false,
         2,
         "",
         "vantle-console: one DEVICE at most, 2 were given (see --help)\n"},
        {"a rate that is no number",
         {"--baud", "fast"},
         false,
         2,
         "",
         "vantle-console: --baud takes a rate from 1200 to 4000000 bit/s, not \"fast\" (see "
         "--help)\n"},
        {"a rate too low",
         {"--baud=300"},
         false,
         2,
         "",
         "vantle-console: --baud takes a rate from 1200 to 4000000 bit/s, not \"300\" (see "
         "--help)\n"},
        {"a rate too high",
         {"--baud", "4000001", "/dev/a"},
         false,
         2,
         "",
         "vantle-console: --baud takes a rate from 1200 to 4000000 bit/s, not \"4000001\" (see "
         "--help)\n"},
        {"a line neither on nor off",
         {"--dtr", "low"},
         false,
         2,
         "",
         "vantle-console: --dtr is on or off, not \"low\" (see --help)\n"},
        {"the other line",
         {"--rts=0"},
         false,
         2,
         "",
         "vantle-console: --rts is on or off, not \"0\" (see --help)\n"},
        {"a mode to send as that is none",
         {"--send-as", "crlf2"},
         false,
         2,
         "",
         "vantle-console: --send-as is command, lf, cr, crlf or none, not \"crlf2\" (see "
         "--help)\n"},
        {"an empty mode to send as",
         {"--send-as="},
         false,
         2,
         "",
         "vantle-console: --send-as is command, lf, cr, crlf or none, not \"\" (see --help)\n"},
        {"a line delay too long",
         {"--line-delay", "10001"},
         false,
         2,
         "",
         "vantle-console: --line-delay takes a whole number of milliseconds from 0 to 10000, "
         "not \"10001\" (see --help)\n"},
        {"a line delay that is no whole number",
         {"--line-delay=1.5"},
         false,
         2,
         "",
         "vantle-console: --line-delay takes a whole number of milliseconds from 0 to 10000, "
         "not \"1.5\" (see --help)\n"},
        {"a negative line delay",
         {"--line-delay=-1"},
         false,
         2,
         "",
         "vantle-console: --line-delay takes a whole number of milliseconds from 0 to 10000, "
         "not \"-1\" (see --help)\n"},
        {"sending options with --version",
         {"--send-as", "crlf", "--line-delay", "10000", "--version"},
         false,
         0,
         version,
         ""},
        {"line options with --version",
         {"--baud", "250000", "--dtr", "off", "--rts", "on", "--version"},
         false,
         0,
         version,
         ""},
        {"an empty device",
         {""},
         false,
         2,
         "",
         "vantle-console: DEVICE is empty; give the path of a terminal (see --help)\n"},
        {"missing device",
         {"/nonexistent/vantle"},
         true,
         255,
         "",
         "/nonexistent/vantle: No such file or directory\n"},
    };
    for (const Invocation& run : runs) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> args = run.args;
        // The table is const, so the path goes into a copy of the arguments.
        args.insert(args.begin(), VANTLE_CONSOLE_BINARY);
        ChildProcess console(args, !run.display);
        EXPECT_EQ(console.finish(), run.status);
        // Searching for "" succeeds in whatever was printed, so a case that expects no output
        // needs a comparison of its own.
        if (run.out.empty())
            EXPECT_EQ(console.out(), "");
        else
            EXPECT_NE(console.out().find(run.out), std::string::npos) << console.out();
        // Compared whole, so an extra warning fails the case even when the expected line is there.
        EXPECT_EQ(console.err(), run.err);
    }
}

// Only fragments are looked for, so the help may be laid out or worded differently around them.
// --help-all also lists the options that come from GTK, such as --display.
TEST(CommandLine, HelpSaysWhatDeviceIsAndListsEveryOption) {
    ChildProcess console({VANTLE_CONSOLE_BINARY, "--help-all"}, true);
    // Ends the test at once if the run failed, rather than reporting every fragment as missing.
    ASSERT_EQ(console.finish(), 0);
    for (const char* part :
         {"--version", "--display=DISPLAY", "DEVICE is a terminal device", "/dev/serial/by-id/",
          "pseudo-terminal", "--baud=RATE", "instead of 57600", "--dtr=on|off", "--rts=on|off",
          "--send-as=command|lf|cr|crlf|none", "--line-delay=MS"})
        EXPECT_NE(console.out().find(part), std::string::npos) << part;
}

class DeviceAtStart : public test::ScratchDir {
protected:
    // Made anew for each test, as gtest builds a fresh fixture every time. The first test below
    // hides it with a pair of its own for each pass.
    PtyPair pty;
};

// The real program, started on a pty and on a link to one: the port is set up before anything
// else, and given back when the session ends the program.
TEST_F(DeviceAtStart, TheProgramOpensItAndGivesItBack) {
    for (const bool through_link : {false, true}) {
        PtyPair pty; // each run hangs its line up on the way out
        // Both passes share the directory, and create_symlink throws if the name is taken, so each
        // pass needs a different name. The first pass makes its link but starts the program on the
        // pty's own path.
        const std::filesystem::path link = dir / (through_link ? "lab1" : "unused");
        std::filesystem::create_symlink(pty.slave_path, link);
        const std::string device = through_link ? link.string() : pty.slave_path;
        SCOPED_TRACE(device);
        // Taken before the program starts, because the program changes the line; the last check of
        // the pass compares against it.
        const termios before = test::make_distinctive(pty.slave.get());
        // A name of its own for its window, to know when that is up (GTK's --name).
        const std::string name = "vantle-test-" + std::to_string(::getpid());
        // The test's process id in the name keeps test processes that run side by side from
        // finding each other's windows. Both passes use the same name, which works because the
        // first program has ended before the second starts.
        ChildProcess console({VANTLE_CONSOLE_BINARY, "--name=" + name, device});
        EXPECT_TRUE(wait_for([&] { return test::at_line_settings(pty.slave.get()); }));
        EXPECT_TRUE(wait_for([&] {
            // Each try runs xwininfo afresh, since one listing shows only the windows of that
            // moment. It prints a window's name and class as ("name" "Class"), so the search
            // includes the bracket and both quotes: "vantle-test-12" is then not found in
            // "vantle-test-123".
            ChildProcess windows({"/usr/bin/env", "xwininfo", "-root", "-tree"});
            windows.finish();
            return windows.out().find("(\"" + name + "\"") != std::string::npos;
        }));
        // Sent only after the waits for the port and the window, so it is a running session that
        // ends. Status 0 means the program left in the normal way.
        EXPECT_EQ(console.end_with(SIGTERM), 0);
        EXPECT_EQ(console.err(), ""); // no warning of GTK's on the way out either
        EXPECT_TRUE(test::same_line(test::settings_of(pty.slave.get()), before));
    }
}

// --baud: the real program opens its DEVICE at the rate asked, and gives it back.
TEST_F(DeviceAtStart, TheProgramOpensItAtTheRateAsked) {
    const termios before = test::make_distinctive(pty.slave.get());
    ChildProcess console({VANTLE_CONSOLE_BINARY, "--baud", "230400", pty.slave_path});
    // 230400 is not the 57600 used without --baud, so reaching it shows that the option took
    // effect. Nothing waits for the window here, so SIGTERM may come while the program is still
    // starting.
    EXPECT_TRUE(wait_for([&] { return test::rates_of(pty.slave.get()).output == 230400; }));
    EXPECT_EQ(console.end_with(SIGTERM), 0);
    EXPECT_EQ(console.err(), "");
    EXPECT_TRUE(test::same_line(test::settings_of(pty.slave.get()), before));
}

// Its button: after "/dev/vantle", chosen, with the path or its last part, and the path as its
// tooltip.
TEST_F(DeviceAtStart, ItsButtonComesLastAndIsChosen) {
    const std::filesystem::path link = dir / "lab1";
    std::filesystem::create_symlink(pty.slave_path, link);
    // The second case expects the last part alone as its label; this makes sure the path it starts
    // from is a long one.
    ASSERT_GT(link.string().size(), 20u);
    struct Case {
        std::string device, label, tooltip;
    };
    // Both cases lead to the same pty, first by its own path and then through the link.
    for (const Case& c : {Case{pty.slave_path, pty.slave_path, pty.slave_path},
                          Case{link.string(), "lab1", link.string()}}) {
        SCOPED_TRACE(c.device);
        // Built inside the test process, unlike the runs above, so that the buttons and the port
        // can be looked at directly.
        ConsoleApp app(port_table_for(c.device));
        app.open_start_device();
        MainWindow& window = app.window();
        const PortTable fixed = default_port_table();
        // Fatal on a mismatch, because the loop and the index of the last button below rely on
        // this count.
        ASSERT_EQ(window.port_count(), fixed.size() + 1);
        for (std::size_t i = 0; i < fixed.size(); ++i)
            EXPECT_EQ(window.port_button(i).get_label(), fixed[i].label);
        Gtk::RadioButton& button = window.port_button(window.port_count() - 1);
        EXPECT_TRUE(button.get_active());
        EXPECT_EQ(button.get_label(), c.label);
        EXPECT_EQ(button.get_tooltip_text(), c.tooltip);
        // The path is kept as it was given: in the second case it is the link's, not that of the
        // pty it leads to.
        EXPECT_EQ(app.port().link().path(), c.device);
        EXPECT_TRUE(test::at_line_settings(pty.slave.get()));
        // The next pass opens the same pty, so the port is given up first.
        app.port().close_port();
    }
}

// What opens but is no terminal ends the program as a port that cannot be opened does.
TEST_F(DeviceAtStart, NodesThatAreNoTerminalAreRefused) {
    const std::string fifo = dir / "fifo";
    const std::string file = dir / "file";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the program starts.
    std::ofstream(file) << "not the device\n";
    // A character device, a fifo and a plain file. Nothing here opens the fifo's other end, so a
    // program that waited for one would never get as far as the refusal.
    for (const std::string& device : {std::string("/dev/zero"), fifo, file}) {
        SCOPED_TRACE(device);
        ChildProcess console({VANTLE_CONSOLE_BINARY, device});
        EXPECT_EQ(console.finish(), 255);
        // This is the system's text for ENOTTY, the error a terminal call gives on something that
        // is no terminal, with the path as given in front.
        EXPECT_EQ(console.err(), device + ": Inappropriate ioctl for device\n");
    }
}

} // namespace
} // namespace vantle
