// SPDX-License-Identifier: GPL-3.0-or-later
// The "Other Port" list with fake adapters in a umockdev testbed, under the real GUdev: how long
// the list takes to build for 64 adapters (the ports looked up, named and sorted; then the
// window's list filled), and how soon an adapter plugged in while the list is open is in it and
// drawn, against a frame of 60 Hz. It runs itself again under umockdev's preload library when
// started without it.
//
//   bench_port_list [--adapters N] [--runs N]      (defaults: 64 adapters, 21 runs)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "support/display.hpp"
#include "support/fake_adapters.hpp"
#include "support/pty_pair.hpp"
#include "support/pump.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantle;

namespace {

constexpr double frame_ms = 1000.0 / 60;

void run_under_preload(char* argv[]) {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload"))
        return;
    const std::string libraries =
        std::string("libumockdev-preload.so.0") + (preload ? std::string(":") + preload : "");
    setenv("LD_PRELOAD", libraries.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("bench_port_list: running again under umockdev's preload library");
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

test::FakeAdapter numbered(int i) {
    test::FakeAdapter adapter;
    adapter.nodes = {"ttyUSB" + std::to_string(i)};
    char serial[16];
    std::snprintf(serial, sizeof serial, "A%07d", i);
    adapter.serial = serial;
    adapter.place = std::to_string(1 + i / 16) + "-" + std::to_string(1 + i % 16);
    return adapter;
}

std::size_t listed_items(MainWindow& window) {
    std::size_t items = 0;
    for (Gtk::Widget* child : window.other_port_menu().get_children())
        if (child->get_visible() && child->get_sensitive())
            ++items;
    return items;
}

} // namespace

int main(int argc, char* argv[]) {
    run_under_preload(argv);
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    int count = 64, runs = 21;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--adapters") == 0)
            count = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    bool failed = false;

    test::FakeAdapters adapters;
    for (int i = 0; i < count; ++i)
        adapters.plug(numbered(i));

    std::vector<double> catalogue_ms, window_ms;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        PortCatalogue catalogue(PortCatalogue::Config{.follow = false});
        catalogue_ms.push_back(bench::seconds_since(start) * 1e3);
        if (catalogue.ports().size() != static_cast<std::size_t>(count)) {
            std::printf("the list has %zu ports of %d: FAILED\n", catalogue.ports().size(), count);
            return 1;
        }
        test::PtyPair a;
        const auto fill = std::chrono::steady_clock::now();
        ConsoleApp app(PortTable{{"A", a.slave_path}}, &catalogue);
        window_ms.push_back(bench::seconds_since(fill) * 1e3);
    }
    const double built = median(catalogue_ms);
    std::printf("list of %d adapters built (looked up, named, sorted): median %.2f ms "
                "(of %d: %.2f .. %.2f); the limit is 20 ms%s\n",
                count, built, runs, *std::min_element(catalogue_ms.begin(), catalogue_ms.end()),
                *std::max_element(catalogue_ms.begin(), catalogue_ms.end()),
                built > 20 ? ": FAILED" : "");
    failed = failed || built > 20;
    std::printf("the whole console built with them in its list: median %.2f ms\n",
                median(window_ms));

    // An adapter plugged in while the list is open.
    PortCatalogue catalogue(PortCatalogue::Config{.watch_dev = false});
    test::PtyPair a;
    ConsoleApp app(PortTable{{"A", a.slave_path}}, &catalogue);
    app.window().show();
    test::pump_until([&] { return app.window().get_mapped(); });
    app.window().other_port_button().set_active(true);
    test::pump_until([&] { return app.window().other_port_menu().get_mapped(); });
    Gtk::Widget* menu_window = app.window().other_port_menu().get_toplevel();
    std::vector<double> listed_ms, drawn_ms, plug_ms;
    int drawn_frames = 0;
    g_signal_connect(gtk_widget_get_frame_clock(menu_window->gobj()), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, int* frames) { ++*frames; }), &drawn_frames);
    for (int run = 0; run < runs; ++run) {
        const std::size_t before = listed_items(app.window());
        const auto plugging = std::chrono::steady_clock::now();
        const int handle = adapters.plug(numbered(count + run));
        // umockdev writes the device's sysfs, then sends its events: from here on it is the
        // console's time.
        const auto sent = std::chrono::steady_clock::now();
        plug_ms.push_back(std::chrono::duration<double, std::milli>(sent - plugging).count());
        if (!test::pump_until([&] { return listed_items(app.window()) == before + 1; })) {
            std::printf("an adapter plugged in never reached the open list: FAILED\n");
            return 1;
        }
        listed_ms.push_back(bench::seconds_since(sent) * 1e3);
        const int frames = drawn_frames;
        test::pump_until([&] { return drawn_frames > frames; });
        drawn_ms.push_back(bench::seconds_since(sent) * 1e3);
        adapters.unplug(handle);
        test::pump_until([&] { return listed_items(app.window()) == before; });
    }
    // In the list before the next frame, it is drawn in that frame: the frame clock paints at
    // its own pace, so the time to the paint is that plus the wait for the frame.
    const double listed_worst = *std::max_element(listed_ms.begin(), listed_ms.end());
    const auto late =
        std::count_if(drawn_ms.begin(), drawn_ms.end(), [](double ms) { return ms > frame_ms; });
    std::printf("add event to the entry in the open list (%d adapters listed): median %.2f ms, "
                "at most %.2f ms; a frame is %.1f ms%s\n",
                count, median(listed_ms), listed_worst, frame_ms,
                listed_worst > frame_ms ? ": FAILED" : "");
    std::printf("add event to the open list drawn with it: median %.2f ms, at most %.2f ms; "
                "%ld of %d runs later than a frame\n",
                median(drawn_ms), *std::max_element(drawn_ms.begin(), drawn_ms.end()),
                static_cast<long>(late), runs);
    std::printf("(umockdev's own writing of each fake device took %.2f ms, not counted)\n",
                median(plug_ms));
    failed = failed || listed_worst > frame_ms;
    return failed ? 1 : 0;
}
