// SPDX-License-Identifier: GPL-3.0-or-later
// Floods the console through a pseudo-terminal and prints how fast it shows the text and how much
// memory it holds: 80-column lines, no line breaks at all, random bytes, coloured log lines, lines
// with a colour for every character, an escape soup, and a long line edited at its end over and
// over (a backspace and a character, after 100 KB of text), each as a terminal shows them, with
// "Show Control Codes" and with "Show Bytes in Hex". After a flood shown as a terminal shows it the
// scrollback is full, and switching to each other way of showing and back is timed there. The
// window is the real one, in a real main loop (under Xvfb when there is no display). With `--record
// raw|text` the console also keeps a session record of each flood, in a temporary file, and a raw
// record is checked against every byte that was sent.
//
// Each flood's time is split too: how much of it went into the window's frames (their number, and
// the frame clock's time from before its paint to after it: the scrollbar, the layout, the
// drawing and the toolkit's own), and how much the main loop waited for bytes. The rest is the
// scrollback taking the bytes in and the reading of them from the pty. The main thread's CPU time
// is given too, and the rate per second of it: on a machine that others share, it moves less
// than the time on the clock.
//
// After each flood the console is cleared, and the heap it still holds is printed: what the
// window's toolkit keeps (glyph caches and the like) rises after the first floods, what the
// scrollback kept would rise with every one.
//
// `--mode terminal|control-codes|hex` floods in that way of showing alone, so that the peak RSS
// printed at the end is that of the one way.
//
// The edits flood is `--edit-kb` KB of edits (default: as many as the other floods' bytes).
//
//   bench_console_flood [MB, default 20] [--record raw|text] [--only NAME] [--mode MODE]
//                       [--edit-kb KB]
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "support/display.hpp"
#include "support/pty_pair.hpp"
#include "terminal_floods.hpp"
#include "text/hex_dump.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/ioctl.h>
#include <thread>

using namespace vantle;

namespace {

const std::string end_mark = "\nEND-OF-FLOOD\n";

// Whether the view has drawn the end mark, which a hex dump shows as its bytes.
bool shows_end_mark(const ConsoleView& console) {
    static const std::string dumped = [] {
        std::string rows(1, '\n'); // in order: GCC's -O3 takes a chain of + for an overlap
        hex_dump::append_rows(std::string_view(end_mark).substr(1), rows);
        rows += '\n';
        return rows;
    }();
    return console.shows_end(console.shows_hex() ? dumped : end_mark);
}

// Where the main thread's time goes while a flood drains: the window's frames, and the main
// loop's waits for something to do.
class TimeSplit {
public:
    explicit TimeSplit(Gtk::Window& window) {
        GdkFrameClock* clock = gdk_window_get_frame_clock(window.get_window()->gobj());
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, TimeSplit* s) {
                             s->m_frame_start = std::chrono::steady_clock::now();
                         }),
                         this);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, TimeSplit* s) {
                             s->frame_seconds += bench::seconds_since(s->m_frame_start);
                             ++s->frames;
                         }),
                         this);
        // The loop's own poll, timed: there it sleeps until a source is ready.
        s_self = this;
        s_poll = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, [](GPollFD* fds, guint n, gint timeout) {
            const auto start = std::chrono::steady_clock::now();
            const gint ready = s_poll(fds, n, timeout);
            s_self->wait_seconds += bench::seconds_since(start);
            return ready;
        });
    }
    TimeSplit(const TimeSplit&) = delete;
    TimeSplit& operator=(const TimeSplit&) = delete;

    void reset() {
        frames = 0;
        frame_seconds = wait_seconds = 0;
        m_cpu_start = bench::thread_cpu_seconds();
    }
    // Of the calling thread, since the reset.
    double cpu_seconds() const { return bench::thread_cpu_seconds() - m_cpu_start; }

    long frames = 0;
    double frame_seconds = 0;
    double wait_seconds = 0;
    double cpu = 0; // the main thread's, over the last flood

private:
    std::chrono::steady_clock::time_point m_frame_start;
    double m_cpu_start = 0;
    static inline TimeSplit* s_self = nullptr;
    static inline GPollFunc s_poll = nullptr;
};

// What the device sends: `prefix` once, then `total` bytes of `pattern`, repeated.
struct Flood {
    const char* name;
    std::string pattern;
    std::size_t total;
    std::string prefix = {};
};

// The writes the device makes: the flood in chunks, then the mark.
void each_write(const Flood& flood, const std::function<void(const std::string&)>& write) {
    const std::string& pattern = flood.pattern;
    const std::size_t total = flood.total;
    for (std::size_t at = 0; at < flood.prefix.size(); at += 64 * 1024)
        write(flood.prefix.substr(at, 64 * 1024));
    std::string chunk;
    while (chunk.size() < 64 * 1024)
        chunk += pattern;
    for (std::size_t written = 0; written < total;) {
        const std::size_t n = std::min(chunk.size(), total - written);
        write(chunk.substr(0, n));
        written += n;
    }
    // A flood cut anywhere may end inside a sequence, which would take the mark's first bytes
    // as its own (an LF inside one is carried out, and "E" ends it): CAN cancels it first.
    write("\x18" + end_mark);
}

// Whether the file holds exactly what the device wrote.
bool holds_every_byte(const std::string& path, const Flood& flood) {
    std::ifstream in(path, std::ios::binary);
    bool same = true;
    std::string got;
    each_write(flood, [&](const std::string& piece) {
        got.resize(piece.size());
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        same = same && in.gcount() == static_cast<std::streamsize>(piece.size()) && got == piece;
    });
    return same && in.peek() == std::char_traits<char>::eof();
}

// Returns the seconds the console took to show the flood, from the end of its prefix on.
double flood(ConsoleApp& app, test::PtyPair& pty, const Flood& flood, TimeSplit& split,
             long& rss_half, long& rss_end) {
    // What the view has drawn, not only what it holds.
    auto shown_end = [&] { return shows_end_mark(app.window().console()); };
    auto context = Glib::MainContext::get_default();
    if (!flood.prefix.empty()) {
        // The prefix, taken in and drawn before the clock starts.
        std::thread prefix([&] { pty.device_writes(flood.prefix); });
        const ConsoleLines& lines = app.window().console().lines();
        while (lines.raw(lines.end().line).size() < flood.prefix.size() ||
               !app.window().console().shows_end(""))
            context->iteration(true);
        prefix.join();
    }
    const std::size_t total = flood.total;
    std::size_t written = 0;
    std::thread device([&] {
        Flood rest = flood;
        rest.prefix.clear();
        each_write(rest, [&](const std::string& piece) {
            pty.device_writes(piece);
            written += piece.size();
        });
    });
    split.reset();
    const auto start = std::chrono::steady_clock::now();
    bool half = false;
    while (!shown_end()) {
        context->iteration(true);
        if (!half && written >= total / 2) {
            half = true;
            rss_half = bench::status_kib("VmRSS");
        }
    }
    const double took = bench::seconds_since(start);
    split.cpu = split.cpu_seconds();
    device.join();
    rss_end = bench::status_kib("VmRSS");
    return took;
}

struct Mode {
    const char* name;
    bool control_codes;
    bool hex;
};
constexpr Mode modes[] = {
    {"terminal", false, false}, {"control-codes", true, false}, {"hex", false, true}};

void show(ConsoleApp& app, const Mode& mode) {
    app.window().set_show_control_codes(mode.control_codes);
    app.window().set_show_hex(mode.hex);
}

// Milliseconds to show the whole scrollback `mode`'s way, and drawn.
double switch_ms(ConsoleApp& app, const Mode& mode) {
    ConsoleView& console = app.window().console();
    const auto start = std::chrono::steady_clock::now();
    show(app, mode);
    auto context = Glib::MainContext::get_default();
    while (!shows_end_mark(console))
        context->iteration(true);
    return bench::seconds_since(start) * 1000;
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    std::size_t megabytes = 20;
    std::optional<RecordFormat> record;
    std::string only; // the floods whose name has this in it
    std::string only_mode;
    std::size_t edit_kb = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--edit-kb") == 0 && i + 1 < argc)
            edit_kb = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc)
            record = record_format_named(argv[++i]);
        else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            only_mode = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            megabytes = std::strtoul(argv[i], nullptr, 10);
    }
    const std::size_t total = megabytes * 1000 * 1000;
    char record_dir[] = "/tmp/vantle-flood-XXXXXX";
    if (record && ::mkdtemp(record_dir) == nullptr)
        return 1;

    test::PtyPair pty;
    ConsoleApp app({{"bench", pty.slave_path}});
    app.window().show();
    app.window().port_button(0).set_active(true);
    TimeSplit split(app.window());

    const std::string line = bench::plain_lines();
    const std::string endless = bench::endless_line();
    const std::string noise = bench::noise();

    // What the window holds before any text, so that what a full scrollback costs can be told
    // from the floods' figures.
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
    const long rss_before = bench::status_kib("VmRSS");
    const long heap_before = bench::heap_in_use_kib();
    std::printf("console flood, %zu MB each, through a pty into the real window%s%s; before the "
                "floods: RSS %ld KiB, heap in use %ld KiB\n",
                megabytes, record ? ", recording " : "", record ? record_format_name(*record) : "",
                rss_before, heap_before);
    const Flood floods[] = {
        {"80-column lines", line, total},
        {"no line breaks", endless, total},
        {"random bytes", noise, total},
        {"coloured lines", bench::coloured_lines(), total},
        {"256-colour lines", bench::palette_lines(), total},
        {"escape soup", bench::escape_soup(1 << 20), total},
        {"edits at the end", bench::edits_at_the_end(), edit_kb ? edit_kb * 1000 : total,
         bench::edited_line_text()},
    };
    for (const Flood& flood_sent : floods) {
        const char* name = flood_sent.name;
        if (std::string(name).find(only) == std::string::npos)
            continue;
        for (const Mode& mode : modes) {
            if (!only_mode.empty() && only_mode != mode.name)
                continue;
            show(app, mode);
            long half = 0, end = 0;
            const std::string record_path = std::string(record_dir) + "/record";
            if (record)
                app.record().start_recording(record_path, *record);
            const double took = flood(app, pty, flood_sent, split, half, end);
            const long frames = split.frames;
            const double in_frames = split.frame_seconds, waited = split.wait_seconds;
            std::printf("  %-16s %-13s %6.2f s  %8.3f MB/s  RSS at half %6ld KiB, at end %6ld KiB",
                        name, mode.name, took, flood_sent.total / took / 1e6, half, end);
            std::printf("  heap in use %ld KiB", bench::heap_in_use_kib());
            if (&mode == &modes[0] && only_mode.empty()) {
                // The scrollback is full: shown each other way, and back.
                for (const Mode& other : {modes[1], modes[2]}) {
                    const double there = switch_ms(app, other);
                    const double back = switch_ms(app, mode);
                    std::printf("  %s %.0f ms, back %.0f ms", other.name, there, back);
                }
            }
            std::printf("\n    %ld frames, %.2f ms each, %.0f %% of the time; the loop waited "
                        "%.0f %% of it; main thread's CPU %.2f s, %.3f MB a CPU second\n",
                        frames, frames ? in_frames * 1000 / frames : 0.0, in_frames / took * 100,
                        waited / took * 100, split.cpu, flood_sent.total / split.cpu / 1e6);
            app.window().console().clear();
            while (Gtk::Main::events_pending())
                Gtk::Main::iteration(false);
            std::printf("    cleared: heap in use %ld KiB\n", bench::heap_in_use_kib());
            if (record) {
                const bool recording = app.record().recording();
                app.record().stop_recording();
                std::ifstream in(record_path, std::ios::binary | std::ios::ate);
                std::printf("    record: %lld bytes%s\n", static_cast<long long>(in.tellg()),
                            !recording                                  ? ", RECORDING STOPPED"
                            : *record == RecordFormat::text             ? ""
                            : holds_every_byte(record_path, flood_sent) ? ", every byte as sent"
                                                                        : ", NOT THE BYTES SENT");
                std::remove(record_path.c_str());
            }
        }
    }
    std::printf("  peak RSS %ld KiB\n", bench::status_kib("VmHWM"));
    app.port().close_port();
    if (record)
        ::rmdir(record_dir);
    return 0;
}
