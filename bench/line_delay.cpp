// SPDX-License-Identifier: GPL-3.0-or-later
// How long a paste of many lines takes with --line-delay, and whether the window answers
// meanwhile.
//
// The real console (its window in a real main loop, under Xvfb when there is no display) on the
// slave of a pty, "Send as" Text + LF and a line delay of --delay ms; a paste of --lines lines is
// entered at once. A reader thread on the master times each line as it arrives. Meanwhile a timer
// of 5 ms in the main loop measures how late each of its turns comes: a window that answers has
// no gap much longer than a frame. Printed: the time from Enter to the last line, against the
// lines' pauses (each line but the last is followed by one before the next goes); the gaps
// between lines; and the main loop's worst lateness.
//
//   bench_line_delay [--lines N] [--delay MS]   (defaults: 1000 lines, 10 ms)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "support/display.hpp"
#include "support/pty_pair.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

using namespace vantle;
using Clock = std::chrono::steady_clock;

namespace {

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int lines = 1000;
    unsigned delay_ms = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--delay") == 0)
            delay_ms = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }

    test::PtyPair pty;
    ConsoleApp app({{"bench", pty.slave_path}});
    app.window().show();
    auto context = Glib::MainContext::get_default();
    while (!app.window().get_mapped())
        context->iteration(true);
    app.window().port_button(0).set_active(true);
    app.window().sending().set_send_as(SendAs::lf);
    app.text_sending().set_line_delay(delay_ms);

    std::string paste;
    for (int i = 0; i < lines; ++i)
        paste += "setenv line" + std::to_string(i) + " 0123456789abcdef\n";

    // Each line's arrival on the master.
    std::vector<Clock::time_point> arrived;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p{pty.master.get(), POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            const ssize_t n = ::read(pty.master.get(), buffer, sizeof buffer);
            const auto now = Clock::now();
            std::lock_guard lock(mutex);
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] == '\n')
                    arrived.push_back(now);
        }
    });

    // The main loop's turns: how late each 5 ms timer comes.
    constexpr auto tick = std::chrono::milliseconds(5);
    std::vector<double> lateness_ms;
    Clock::time_point last_tick = Clock::now();
    sigc::connection probe = Glib::signal_timeout().connect(
        [&] {
            const auto now = Clock::now();
            lateness_ms.push_back(std::max(0.0, ms_between(last_tick, now) - 5.0));
            last_tick = now;
            return true;
        },
        static_cast<unsigned>(tick.count()));

    app.window().command_entry().set_text(paste);
    const auto entered = Clock::now();
    app.window().command_entry().activate();
    const auto deadline =
        entered + std::chrono::milliseconds(delay_ms) * lines * 3 + std::chrono::seconds(10);
    for (;;) {
        context->iteration(true);
        std::lock_guard lock(mutex);
        if (arrived.size() >= static_cast<std::size_t>(lines) || Clock::now() > deadline)
            break;
    }
    probe.disconnect();
    stop = true;
    reader.join();

    const double total_ms = ms_between(entered, arrived.back());
    const double expected_ms = static_cast<double>(delay_ms) * (lines - 1);
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrived.size(); ++i)
        gaps.push_back(ms_between(arrived[i - 1], arrived[i]));
    std::printf("line delay: %d lines pasted as Text + LF, with --line-delay %u\n", lines,
                delay_ms);
    std::printf("lines arrived: %zu of %d\n", arrived.size(), lines);
    std::printf(
        "Enter to the last line: %.3f s; the %d pauses between lines make %.3f s (%+.2f %%)\n",
        total_ms / 1000, lines - 1, expected_ms / 1000,
        expected_ms > 0 ? (total_ms - expected_ms) / expected_ms * 100 : 0.0);
    std::printf("with the pause after the last line, the paste takes %.3f s\n",
                (total_ms + delay_ms) / 1000);
    std::printf("gaps between lines: min %.2f ms, median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                bench::percentile(gaps, 0), bench::percentile(gaps, 0.5),
                bench::percentile(gaps, 0.99), bench::percentile(gaps, 1));
    std::printf("main loop (a 5 ms timer) meanwhile: %zu turns, late by median %.2f ms, p99 %.2f "
                "ms, worst %.2f ms\n",
                lateness_ms.size(), bench::percentile(lateness_ms, 0.5),
                bench::percentile(lateness_ms, 0.99), bench::percentile(lateness_ms, 1));
    std::printf("peak RSS %ld MiB\n", bench::status_kib("VmHWM") / 1024);
    app.port().close_port();
    return arrived.size() == static_cast<std::size_t>(lines) ? 0 : 1;
}
