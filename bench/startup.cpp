// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the time from exec of the real program to its main window being mapped, as the X
// server reports it (a MapNotify on the root window for a window of the console's title), over
// several runs. Nothing is opened: the console starts without a DEVICE and is ended once shown.
// Given several programs (another build to compare with), it runs them in turn, A B A B ..., so
// that a change in the machine's load falls on each alike, and gives each one's median and the
// median of the differences to the first.
//
//   bench_startup [--runs N] [PROGRAM ...]  (defaults: 15 runs, the console of this build)
#include "bench_util.hpp"
#include "support/display.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool is_console_window(Display* display, Window window) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool console = std::strncmp(name, "Linux Vantle Console", 20) == 0;
    XFree(name);
    return console;
}

// Milliseconds from fork to the console's window being mapped; -1 when it never is.
double startup_ms(Display* display, const char* program) {
    XSync(display, True); // nothing left over from the run before
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    double took = -1;
    const int fd = ConnectionNumber(display);
    while (took < 0 && vantle::bench::seconds_since(start) < 20) {
        while (took < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && is_console_window(display, event.xmap.window))
                took = vantle::bench::seconds_since(start) * 1e3;
        }
        pollfd p{fd, POLLIN, 0};
        if (took < 0)
            ::poll(&p, 1, 100);
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return took;
}

} // namespace

int main(int argc, char* argv[]) {
    vantle::test::ensure_display(argc, argv);
    int runs = 15;
    std::vector<const char*> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            programs.push_back(argv[i]);
    }
    if (programs.empty())
        programs.push_back(VANTLE_CONSOLE_BINARY);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("start-up: no display: FAILED\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    // The first run of each fills the file cache; it is not counted.
    for (const char* program : programs)
        startup_ms(display, program);
    std::vector<std::vector<double>> times(programs.size());
    for (int i = 0; i < runs; ++i)
        for (std::size_t p = 0; p < programs.size(); ++p)
            times[p].push_back(startup_ms(display, programs[p]));
    XCloseDisplay(display);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    bool failed = false;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        if (*std::min_element(times[p].begin(), times[p].end()) < 0) {
            std::printf("start-up: a window of %s was never mapped: FAILED\n", programs[p]);
            failed = true;
            continue;
        }
        const auto [low, high] = std::minmax_element(times[p].begin(), times[p].end());
        std::printf("start-up, exec to window mapped: median %.1f ms (of %d: %.1f .. %.1f)",
                    median(times[p]), runs, *low, *high);
        if (programs.size() > 1) {
            std::printf(" %s", programs[p]);
            if (p > 0) {
                // Run by run against the first, which it ran beside.
                std::vector<double> differences;
                for (int i = 0; i < runs; ++i)
                    differences.push_back(times[p][i] - times[0][i]);
                std::printf(", median difference to the first %+.2f ms", median(differences));
            }
        }
        std::printf("\n");
    }
    return failed ? 1 : 0;
}
