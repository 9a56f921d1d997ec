// SPDX-License-Identifier: GPL-3.0-or-later
// How the console holds up when the world misbehaves, as figures: its CPU time while a port is
// open and silent; the device unplugged while idle, in the middle of a flood and in the middle of
// a transfer (still up, one message, CPU time afterwards, a port chosen afterwards works); floods
// of random bytes and of 80-column text (speed, memory, GTK warnings); the CPU time while waiting
// for a port whose node went away to come back, and how soon it is open again once it is; and the
// time from exec of the real program to its window being mapped. One process, the real window, a
// real main loop (under Xvfb when there is no display); every port is the slave of a pty.
//
//   bench_robustness [--flood-mb N] [--idle-s N]     (defaults: 100 MB, 10 s)
//   (--idle-s is also how long the wait for the port to come back is measured)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "link/fd_io.hpp"
#include "sim/device.hpp"
#include "support/display.hpp"
#include "support/pty_pair.hpp"
#include "support/sim_transfer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vantle;
namespace fs = std::filesystem;

namespace {

// GTK's and GLib's warnings and criticals, wherever they come from: the unstructured g_log()
// calls of GTK reach the writer through GLib's default handler.
std::atomic<int> g_warnings{0};
std::string g_first_warning; // written once, by the first to count
// A check of this benchmark failed: it says so, and its exit status does too.
bool g_failed = false;

GLogWriterOutput count_warnings(GLogLevelFlags level, const GLogField* fields, gsize n,
                                gpointer data) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
        if (g_warnings.fetch_add(1) == 0)
            for (gsize i = 0; i < n; ++i)
                if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
                    g_first_warning = static_cast<const char*>(fields[i].value);
    }
    return g_log_writer_default(level, fields, n, data);
}

double cpu_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs the main loop for `duration`, sleeping in it between events: a single timer wakes it at
// the end, so the loop adds no wake-ups of its own. Returns the process's CPU time meanwhile.
double run_loop_for(std::chrono::milliseconds duration) {
    bool over = false;
    sigc::connection timer = Glib::signal_timeout().connect(
        [&over] {
            over = true;
            return false;
        },
        static_cast<unsigned>(duration.count()));
    auto context = Glib::MainContext::get_default();
    const double start = cpu_ms();
    while (!over)
        context->iteration(true);
    return cpu_ms() - start;
}

// Runs the main loop until `done` holds, or `timeout` passes; returns whether it held. A timer
// wakes the loop now and then so a condition set by another thread is seen.
bool run_loop_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sigc::connection tick = Glib::signal_timeout().connect([] { return true; }, 20);
    auto context = Glib::MainContext::get_default();
    while (!done() && std::chrono::steady_clock::now() < deadline)
        context->iteration(true);
    tick.disconnect();
    return done();
}

// The message dialogs on screen now.
std::vector<Gtk::MessageDialog*> shown_messages() {
    std::vector<Gtk::MessageDialog*> out;
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window);
            dialog && dialog->is_visible())
            out.push_back(dialog);
    return out;
}

void dismiss_messages() {
    for (Gtk::MessageDialog* dialog : shown_messages())
        dialog->response(Gtk::RESPONSE_OK);
    run_loop_for(std::chrono::milliseconds(100)); // the dialogs are deleted from an idle
}

// The console has drawn all it holds, and that ends with `text`.
bool console_ends_with(ConsoleApp& app, const std::string& text) {
    return app.window().console().shows_end(text);
}

// After an unplug: the checks, then the CPU time of the next 3 s, then whether the port at
// `next` (whose pty is `pty`) works once chosen.
void report_unplug(ConsoleApp& app, const char* name, std::size_t next, test::PtyPair& pty) {
    const bool closed =
        run_loop_until([&] { return !app.port().is_open(); }, std::chrono::seconds(10));
    const double cpu = run_loop_for(std::chrono::seconds(3));
    // A second window tells work that settles (the view laying out its backlog) from a spin.
    const double cpu_after = run_loop_for(std::chrono::seconds(3));
    const std::size_t messages =
        shown_messages().size() + (app.window().messages().bar_shown() ? 1 : 0);
    const bool ended = !app.transfer().active();
    app.window().messages().close_bar();
    dismiss_messages();

    app.window().port_button(next).set_active(true);
    std::string mark = "\nafter unplug ";
    mark.append(name).append("\n");
    pty.device_writes(mark);
    const bool works =
        app.port().is_open() &&
        run_loop_until([&] { return console_ends_with(app, mark); }, std::chrono::seconds(5));
    std::printf("  %-12s port closed %-3s  messages %zu  transfer ended %-3s  CPU in next 3 s "
                "%6.1f ms, in the 3 s after %6.1f ms  next port %s\n",
                name, closed ? "yes" : "NO", messages, ended ? "yes" : "NO", cpu, cpu_after,
                works ? "ok" : "FAILED");
    if (!closed || messages != 1 || !ended || !works)
        g_failed = true;
    app.window().console().clear();
}

void unplug_idle(test::PtyPair& pty) {
    run_loop_for(std::chrono::milliseconds(200));
    pty.master.reset();
}

// A writer floods the line; once half of it is written it stops, and the master is closed
// while the console is still reading the backlog the writer left in the pty.
void unplug_flood(test::PtyPair& pty, std::size_t total) {
    std::atomic<std::size_t> written{0};
    std::atomic<bool> stop{false}, done{false};
    std::thread writer([&, line = unique_fd(::dup(pty.master.get()))] {
        std::string chunk;
        while (chunk.size() < 64 * 1024)
            chunk += std::string(79, 'f') + "\n";
        while (!stop.load() && written.load() < total) {
            if (write_all(line.get(),
                          {reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()}))
                break;
            written += chunk.size();
        }
        done = true;
        g_main_context_wakeup(nullptr);
    });
    run_loop_until([&] { return written.load() >= total / 2; }, std::chrono::seconds(60));
    stop = true;
    run_loop_until([&] { return done.load(); }, std::chrono::seconds(10));
    writer.join(); // its duplicate of the master is closed now
    pty.master.reset();
}

// The device simulator runs on the only descriptor of the master; once it has taken some frames
// of an 8 MiB transfer it is unplugged.
void unplug_transfer(ConsoleApp& app, test::PtyPair& pty, const fs::path& dir) {
    const auto content = test::random_file(8 << 20, 6);
    const fs::path file = dir / "unplug.bin";
    test::write_file(file, content);
    std::atomic<int> frames{0};
    sim::Options options;
    options.greeting.clear();
    options.receive_dir = dir;
    options.on_event = [&frames](const sim::Event& e) {
        if (e.kind == sim::Event::Kind::frame_ok && ++frames == 200)
            g_main_context_wakeup(nullptr);
    };
    sim::Device device(std::move(pty.master), options);
    device.start();
    app.transfer().on_file_chosen(file.string());
    const bool started =
        run_loop_until([&] { return frames.load() >= 200; }, std::chrono::seconds(30));
    if (!started) {
        std::printf("  transfer: only %d frames before the unplug: FAILED\n", frames.load());
        g_failed = true;
    }
    device.unplug();
}

// Floods `total` bytes from `next_chunk` through the line, then an end mark; returns seconds.
double flood(ConsoleApp& app, test::PtyPair& pty, std::size_t total,
             const std::function<void(std::string&)>& next_chunk) {
    const std::string end_mark = "\nEND-OF-FLOOD\n";
    std::thread device([&] {
        std::string chunk;
        std::size_t written = 0;
        while (written < total) {
            next_chunk(chunk);
            chunk.resize(std::min(chunk.size(), total - written));
            pty.device_writes(chunk);
            written += chunk.size();
        }
        pty.device_writes(end_mark);
    });
    const auto start = std::chrono::steady_clock::now();
    auto context = Glib::MainContext::get_default();
    while (!console_ends_with(app, end_mark))
        context->iteration(true);
    const double took = bench::seconds_since(start);
    device.join();
    app.window().console().clear();
    return took;
}

long cpu_ticks() {
    tms t{};
    ::times(&t);
    return static_cast<long>(t.tms_utime + t.tms_stime);
}

// A port whose node goes away while open (the link to it removed, as udev removes
// /dev/serial/by-id/… with the adapter): the CPU the console uses while it waits, and how soon
// it is back once the node is.
void report_waiting(ConsoleApp& app, std::size_t index, const fs::path& link, long seconds) {
    auto device = std::make_unique<test::PtyPair>();
    fs::create_symlink(device->slave_path, link);
    app.window().port_button(index).set_active(true);
    run_loop_for(std::chrono::milliseconds(200));
    device->master.reset();
    fs::remove(link);
    const bool waiting =
        run_loop_until([&] { return !app.port().is_open(); }, std::chrono::seconds(10)) &&
        !app.port().waiting_path().empty();
    run_loop_for(std::chrono::milliseconds(500)); // the message and status line are drawn
    const long ticks_before = cpu_ticks();
    const double cpu = run_loop_for(std::chrono::seconds(seconds));
    const long ticks = cpu_ticks() - ticks_before;

    device = std::make_unique<test::PtyPair>();
    const auto start = std::chrono::steady_clock::now();
    fs::create_symlink(device->slave_path, link);
    const bool back =
        run_loop_until([&] { return app.port().is_open(); }, std::chrono::seconds(10));
    const double took = bench::seconds_since(start) * 1e3;
    std::printf("waiting for an unplugged port to come back (its link removed): %s, %ld CPU "
                "ticks (%.1f ms CPU) in %ld s; reopened %s, %.1f ms after its link was made\n",
                waiting ? "waiting" : "NOT WAITING", ticks, cpu, seconds, back ? "yes" : "NO",
                took);
    if (!waiting || !back)
        g_failed = true;
    app.port().close_port();
    fs::remove(link);
}

#ifdef VANTLE_CONSOLE_BINARY
// Milliseconds from fork to the window of a fresh `vantle-console` being viewable; -1 on failure.
double startup_ms() {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(VANTLE_CONSOLE_BINARY, VANTLE_CONSOLE_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    double took = -1;
    while (bench::seconds_since(start) < 20) {
        FILE* info =
            ::popen("xwininfo -name 'Linux Vantle Console v" VANTLE_VERSION "' 2>/dev/null", "r");
        std::array<char, 256> line{};
        bool viewable = false;
        while (std::fgets(line.data(), line.size(), info))
            viewable = viewable || std::strstr(line.data(), "IsViewable");
        ::pclose(info);
        if (viewable) {
            took = bench::seconds_since(start) * 1e3;
            break;
        }
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    return took;
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display();
    g_log_set_writer_func(count_warnings, nullptr, nullptr);
    Gtk::Main kit(argc, argv);
    std::size_t flood_mb = 100;
    long idle_s = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--flood-mb") == 0)
            flood_mb = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--idle-s") == 0)
            idle_s = std::strtol(argv[i + 1], nullptr, 10);
    }

    // First, while this process has no window of the same title.
#ifdef VANTLE_CONSOLE_BINARY
    std::vector<double> startups;
    for (int i = 0; i < 5; ++i)
        startups.push_back(startup_ms());
    std::sort(startups.begin(), startups.end());
    if (startups.front() < 0) {
        std::printf("start-up: a window never became viewable: FAILED\n");
        g_failed = true;
    }
    std::printf("start-up, exec to window viewable: median %.1f ms (of 5: %.1f .. %.1f)\n",
                startups[2], startups.front(), startups.back());
#endif

    const fs::path dir =
        fs::temp_directory_path() / ("vantle-robustness-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    // Port i is pty i: each case unplugs its own and checks the next one afterwards. The last
    // port is a link, whose node goes away and comes back.
    std::array<test::PtyPair, 4> ptys;
    PortTable table;
    for (std::size_t i = 0; i < ptys.size(); ++i)
        table.push_back({"pty " + std::to_string(i), ptys[i].slave_path});
    const fs::path lab = dir / "lab";
    table.push_back({"lab", lab.string()});
    ConsoleApp app(table);
    app.window().show();
    app.window().port_button(0).set_active(true);
    run_loop_for(std::chrono::milliseconds(500)); // the window settles before anything is timed

    std::printf("idle, port open, nothing arriving: %.1f ms CPU in %ld s\n",
                run_loop_for(std::chrono::seconds(idle_s)), idle_s);

    std::printf("unplug, the pty master closed:\n");
    unplug_idle(ptys[0]);
    report_unplug(app, "idle", 1, ptys[1]);
    unplug_flood(ptys[1], 40u << 20);
    report_unplug(app, "flood", 2, ptys[2]);
    unplug_transfer(app, ptys[2], dir);
    report_unplug(app, "transfer", 3, ptys[3]);

    const std::size_t total = flood_mb * 1000 * 1000;
    std::mt19937_64 rng(7);
    const std::string line = [] {
        std::string l(79, ' ');
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = static_cast<char>('!' + i % 90);
        return l + '\n';
    }();
    std::printf("floods, %zu MB each, port pty 3:\n", flood_mb);
    const std::pair<const char*, std::function<void(std::string&)>> floods[] = {
        {"random bytes",
         [&rng](std::string& chunk) {
             chunk.resize(64 * 1024);
             for (std::size_t i = 0; i < chunk.size(); i += 8) {
                 const std::uint64_t r = rng();
                 std::memcpy(chunk.data() + i, &r, 8);
             }
         }},
        {"80-column text",
         [&line](std::string& chunk) {
             chunk.clear();
             while (chunk.size() < 64 * 1024)
                 chunk += line;
         }},
    };
    for (const auto& [name, next_chunk] : floods) {
        const double took = flood(app, ptys[3], total, next_chunk);
        std::printf("  %-14s %6.2f s  %7.2f MB/s  RSS after %6ld KiB\n", name, took,
                    total / took / 1e6, bench::status_kib("VmRSS"));
    }
    std::printf("  peak RSS %ld KiB\n", bench::status_kib("VmHWM"));
    report_waiting(app, ptys.size(), lab, idle_s);
    app.port().close_port();
    fs::remove_all(dir);

    std::printf("GLib/GTK warnings and criticals: %d%s%s\n", g_warnings.load(),
                g_first_warning.empty() ? "" : ", the first: ", g_first_warning.c_str());
    if (g_failed)
        std::printf("FAILED: see the checks above\n");
    return g_failed ? 1 : 0;
}
