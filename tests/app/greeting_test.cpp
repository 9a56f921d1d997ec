// SPDX-License-Identifier: GPL-3.0-or-later
// The device simulator behind a port the user chooses, as a newcomer first meets it.

#include "sim/boot_log.hpp"
#include "sim/device.hpp"
#include "support/console_fixture.hpp"

#include <unistd.h>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_until;

using Greeting = test::ConsoleFixture;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The console discards what the port had received when it opens it: a greeting written before
// that is lost, and the view stays empty.
TEST_F(Greeting, TheSimulatorsGreetingShowsEachTimeItsPortIsOpened) {
    a.slave.reset(); // A's line is open only while the console has it
    sim::Options options;
    options.receive_dir.clear();
    // Greeted after the console's discard only, however slow this machine.
    options.settle = 1h;
    sim::Device device(unique_fd(::dup(a.master.get())), options);
    device.start();
    const std::string greeting = "Vantle simulator ready\r\n";

    const struct {
        const char* how;
        std::function<void()> choose;
    } opens[] = {
        {"chosen", [&] { button_a().set_active(true); }},
        {"pressed again, which opens it afresh", [&] { button_a().clicked(); }},
        {"chosen again after another port",
         [&] {
             button_b().set_active(true);
             button_a().set_active(true);
         }},
    };
    std::size_t greetings = 0;
    for (const auto& open : opens) {
        SCOPED_TRACE(open.how);
        open.choose();
        ASSERT_TRUE(port().is_open());
        ++greetings;
        EXPECT_TRUE(pump_until([&] { return count_of(console_text(), greeting) == greetings; }))
            << console_text();
    }
    enter("hello");
    EXPECT_TRUE(pump_until([&] { return console_text().ends_with(greeting + "hello\r\n"); }))
        << console_text();
}

// The simulator's boot log shows as a terminal shows it: the levels in their colours, the
// countdown at its last digit, the status line rewritten in place once a CR returns to the line's
// start (for what comes from then on).
TEST_F(Greeting, TheBootLogShowsAsATerminalShowsIt) {
    a.slave.reset();
    sim::Options options;
    options.receive_dir.clear();
    options.settle = 1h;
    options.greeting += sim::boot_log();
    sim::Device device(unique_fd(::dup(a.master.get())), options);
    device.start();
    const std::string log = "Vantle simulator ready\r\n"
                            "*** Booting Vantle firmware v2.1.0 ***\r\n"
                            "[00:00:00.012,000] <inf> main: sensor board rev C, 64 MHz\r\n"
                            "[00:00:00.015,500] <inf> flash: 8 MiB, 4096-byte sectors\r\n"
                            "[00:00:00.020,125] <dbg> clock: calibrated against the crystal\r\n"
                            "[00:00:00.120,000] <wrn> net: no DHCP answer yet, trying again\r\n"
                            "[00:00:00.480,250] <err> sensor: calibration data missing, using "
                            "defaults\r\n"
                            "Hit any key to stop autoboot:  0 \r\n";
    const std::string prompt = "uart:~$ ";
    button_a().set_active(true);
    const std::string rewritten_twice =
        log + "[ ***  ] Starting the network...\r[  OK  ] Started the network.\r\n" + prompt;
    ASSERT_TRUE(pump_until([&] { return console_text() == rewritten_twice; })) << console_text();

    const ConsoleLines& lines = window().console().lines();
    Attributes red;
    red.fg = Color::palette(1);
    red.set(Attributes::bold, true);
    const auto runs = lines.line_runs(lines.first_line() + 6);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].attrs, red) << "the error in bold red";
    EXPECT_TRUE(lines.line_runs(lines.first_line() + 4).empty()) << "the debug line plain";

    window().console().clear();
    window().set_carriage_return_moves(true);
    button_a().clicked();
    const std::string rewritten = log + "[  OK  ] Started the network.\r\n" + prompt;
    ASSERT_TRUE(pump_until([&] { return console_text() == rewritten; })) << console_text();

    window().set_show_control_codes(true);
    EXPECT_EQ(console_text(), options.greeting) << "every byte as it came";
}

} // namespace
} // namespace vantle
