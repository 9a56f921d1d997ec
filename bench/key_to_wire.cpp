// SPDX-License-Identifier: GPL-3.0-or-later
// How long a typed command takes to reach the device while the device floods the console.
//
// For each kind of flood a fresh console is built (the real window, in a real main loop, under
// Xvfb when there is no display) on the slave of a pty. A writer floods the master for at least
// `--seconds` while a second X client presses "x" and Return in the window through XTest, one
// press after another, and the master's reader times each command line from the key press to its
// arrival. A flood may start with text sent once (the line that the edits flood edits). The flood
// then stops with an end mark, timed until the console has drawn it. Printed:
// key-to-wire median, 95th percentile and worst; the rate the console took the flood in; the
// catch-up time; and the memory the process held at the end.
//
// With --keys, the keyboard types into the device ("Type into the Device") and only "x" is
// pressed, each press timed until its one byte arrives; each flood's 95th percentile is then
// also given against the quiet one's.
//
//   bench_key_to_wire [--keys] [--seconds N] [--presses N] [--only NAME]
//                     (defaults: command lines, 10 s, 20 presses, all)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "link/fd_io.hpp"
#include "protocol/command_line.hpp"
#include "support/display.hpp"
#include "support/pty_pair.hpp"
#include "terminal_floods.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <gdk/gdkx.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <vector>

using namespace vantle;
using Clock = std::chrono::steady_clock;

namespace {

struct Flood {
    const char* name;
    std::string chunk;       // repeated for as long as the flood lasts; empty: the device is quiet
    std::string prefix = {}; // sent once before it
};

std::string xorshift_bytes(std::size_t n, std::uint32_t x, bool printable_latin1) {
    std::string out;
    out.reserve(n);
    while (out.size() < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const auto b = static_cast<unsigned char>(x);
        if (printable_latin1 && !((b >= 0x20 && b < 0x7F) || b >= 0xA0))
            continue;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::vector<Flood> floods() {
    std::string line(79, ' ');
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char>('!' + i % 90);
    line += '\n';
    std::string lines;
    while (lines.size() < 64 * 1024)
        lines += line;
    std::string endless;
    while (endless.size() < 64 * 1024)
        endless.push_back(static_cast<char>('a' + endless.size() % 26));
    std::string edits;
    while (edits.size() < 64 * 1024)
        edits += bench::edits_at_the_end();
    return {{"nothing", ""},
            {"80-column lines", lines},
            {"no line breaks", endless},
            {"random bytes", xorshift_bytes(64 * 1024, 2463534242u, false)},
            {"printable Latin-1", xorshift_bytes(64 * 1024, 88675123u, true)},
            {"coloured lines", bench::coloured_lines()},
            {"edits at the end", edits, bench::edited_line_text()}};
}

// The command lines the console writes, as they arrive on the master.
class WireWatch {
public:
    WireWatch(int master, std::vector<std::uint8_t> frame)
        : m_fd(master), m_frame(std::move(frame)), m_thread([this] { run(); }) {}
    ~WireWatch() {
        m_stop = true;
        m_thread.join();
    }
    // Waits for the next whole frame; returns when it arrived, or nothing after `timeout`.
    std::optional<Clock::time_point> next(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, timeout, [&] { return m_taken < m_times.size(); }))
            return std::nullopt;
        return m_times[m_taken++];
    }
    bool intact() const { return m_intact; }

private:
    void run() {
        std::vector<std::uint8_t> got;
        std::uint8_t buffer[4096];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const auto now = Clock::now();
            got.insert(got.end(), buffer, buffer + n);
            std::lock_guard lock(m_mutex);
            while (got.size() >= m_frame.size()) {
                m_intact = m_intact && std::equal(m_frame.begin(), m_frame.end(), got.begin());
                got.erase(got.begin(), got.begin() + static_cast<long>(m_frame.size()));
                m_times.push_back(now);
            }
            m_arrived.notify_all();
        }
    }

    int m_fd;
    std::vector<std::uint8_t> m_frame;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Clock::time_point> m_times;
    std::size_t m_taken = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_intact{true};
    std::thread m_thread;
};

// A second X client that types into the window, as a user at the keyboard would.
class Keyboard {
public:
    explicit Keyboard(unsigned long window) : m_display(XOpenDisplay(nullptr)), m_window(window) {}
    ~Keyboard() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool usable() const {
        int a, b, c, d;
        return m_display && XTestQueryExtension(m_display, &a, &b, &c, &d);
    }
    void focus() {
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    void press(KeySym key) {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    }
    void flush() { XFlush(m_display); }

private:
    Display* m_display;
    unsigned long m_window;
};

struct Figures {
    std::vector<double> latencies_ms;
    int lost = 0;
    double drain_mb_s = 0;
    double catch_up_ms = -1;
    long rss_kib = 0;
    bool wire_intact = true;
    bool scrollback_full = false;
};

// Runs the main loop until `done` holds; a timer wakes it so conditions set by threads are seen.
void run_until(const std::function<bool()>& done) {
    sigc::connection tick = Glib::signal_timeout().connect([] { return true; }, 5);
    auto context = Glib::MainContext::get_default();
    while (!done())
        context->iteration(true);
    tick.disconnect();
}

Figures run_flood(const Flood& flood, double seconds, int presses, bool keys) {
    Figures fig;
    test::PtyPair pty;
    ConsoleApp app({{"bench", pty.slave_path}});
    app.window().show();
    run_until([&] { return app.window().get_mapped(); });
    app.window().port_button(0).set_active(true);
    app.window().set_focus(app.window().command_entry());
    ConsoleView& console = app.window().console();

    Keyboard keyboard(gdk_x11_window_get_xid(app.window().get_window()->gobj()));
    if (!keyboard.usable()) {
        std::fprintf(stderr, "no XTest on this display\n");
        std::exit(1);
    }
    // With no window manager the X server gives the focus only to a window it shows already.
    const auto focus_deadline = Clock::now() + std::chrono::seconds(5);
    run_until([&] {
        keyboard.focus();
        return app.window().has_toplevel_focus() || Clock::now() > focus_deadline;
    });
    if (!app.window().has_toplevel_focus())
        std::fprintf(stderr, "the window did not get the keyboard focus\n");
    if (keys) {
        app.window().activate("type-into-device");
        run_until([&] { return console.canvas().has_focus(); });
    }

    // The flood; the writer blocks whenever the console does not take it in.
    std::atomic<bool> flooding{true};
    std::atomic<std::size_t> written{0};
    Clock::time_point end_written;
    const std::string end_mark = "\nEND-OF-FLOOD " + std::string(flood.name) + "\n";
    std::atomic<bool> writer_done{false};
    const auto start = Clock::now();
    Clock::time_point flood_end;
    std::thread writer([&] {
        pty.device_writes(flood.prefix);
        while (flooding) {
            if (flood.chunk.empty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            pty.device_writes(flood.chunk);
            written += flood.chunk.size();
        }
        flood_end = Clock::now();
        pty.device_writes(end_mark);
        end_written = Clock::now();
        writer_done = true;
    });

    WireWatch wire(pty.master.get(),
                   keys ? std::vector<std::uint8_t>{'x'} : command_line_frame("x"));
    std::atomic<bool> typing_done{false};
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < presses; ++i) {
            const auto pressed = Clock::now();
            keyboard.press(XK_x);
            if (!keys)
                keyboard.press(XK_Return);
            keyboard.flush();
            if (auto arrived = wire.next(std::chrono::seconds(20)))
                fig.latencies_ms.push_back(
                    std::chrono::duration<double, std::milli>(*arrived - pressed).count());
            else
                ++fig.lost;
            // Spread the presses over the flood, as a user types now and then.
            const auto next =
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(seconds * (i + 1) / (presses + 1)));
            std::this_thread::sleep_until(
                std::max(next, Clock::now() + std::chrono::milliseconds(50)));
        }
        typing_done = true;
    });

    run_until([&] {
        return typing_done &&
               std::chrono::duration<double>(Clock::now() - start).count() >= seconds;
    });
    {
        const std::string text = console.text();
        const auto breaks =
            std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; });
        fig.scrollback_full = breaks >= 9000 || text.size() >= 1500000;
    }
    flooding = false;
    run_until([&] { return writer_done.load(); });
    fig.drain_mb_s = static_cast<double>(written) /
                     std::chrono::duration<double>(flood_end - start).count() / 1e6;

    // Caught up: the view has drawn everything it holds, and that ends with the end mark.
    run_until([&] { return console.shows_end(end_mark); });
    fig.catch_up_ms = std::chrono::duration<double, std::milli>(Clock::now() - end_written).count();
    typist.join();
    writer.join();
    fig.wire_intact = wire.intact();
    fig.rss_kib = bench::status_kib("VmRSS");
    app.port().close_port();
    return fig;
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double seconds = 10;
    int presses = 20;
    std::string only; // runs only the floods whose name contains this
    bool keys = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keys") == 0) {
            keys = true;
            continue;
        }
        if (i + 1 == argc)
            break;
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::strtod(argv[i + 1], nullptr);
        else if (std::strcmp(argv[i], "--presses") == 0)
            presses = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
        else
            continue;
        ++i;
    }

    if (keys)
        std::printf("key to wire, typing into the device: \"x\" pressed %d times through XTest "
                    "during each flood of at least %.0f s\n",
                    presses, seconds);
    else
        std::printf("key to wire: \"x\" and Return pressed %d times through XTest during each "
                    "flood of at least %.0f s\n",
                    presses, seconds);
    std::printf("| %-17s | %8s | %8s | %8s | %9s | %5s | %10s | %9s | %9s |\n", "flood", "median",
                "p95", "worst", "p95-quiet", "lost", "drained", "catch-up", "RSS");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(19, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(11, '-').c_str(),
                std::string(7, '-').c_str(), std::string(12, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    bool ok = true;
    double quiet_p95 = -1; // of the flood "nothing", which comes first
    for (const Flood& flood : floods()) {
        if (std::string(flood.name).find(only) == std::string::npos)
            continue;
        const Figures f = run_flood(flood, seconds, presses, keys);
        char drained[32] = "";
        if (!flood.chunk.empty())
            std::snprintf(drained, sizeof drained, "%.2f MB/s", f.drain_mb_s);
        const double p95 = bench::percentile(f.latencies_ms, 0.95);
        if (flood.chunk.empty())
            quiet_p95 = p95;
        char against_quiet[32] = "";
        if (quiet_p95 >= 0 && !flood.chunk.empty())
            std::snprintf(against_quiet, sizeof against_quiet, "%+.1f ms", p95 - quiet_p95);
        std::printf("| %-17s | %5.1f ms | %5.1f ms | %5.1f ms | %9s | %5d | %10s | %6.0f ms | "
                    "%5ld MiB |%s%s\n",
                    flood.name, bench::percentile(f.latencies_ms, 0.5), p95,
                    bench::percentile(f.latencies_ms, 1.0), against_quiet, f.lost, drained,
                    f.catch_up_ms, f.rss_kib / 1024,
                    f.wire_intact ? "" : " WRONG BYTES ON THE WIRE",
                    flood.chunk.empty() || f.scrollback_full ? "" : " (scrollback not full)");
        std::fflush(stdout);
        ok = ok && f.wire_intact && f.lost == 0;
    }
    std::printf("peak RSS %ld MiB\n", bench::status_kib("VmHWM") / 1024);
    if (!ok)
        std::printf("FAILED: presses lost or wrong bytes on the wire\n");
    return ok ? 0 : 1;
}
