// Floods the console through a pseudo-terminal and prints how fast it shows the text and how much
// memory it holds: once with 80-column lines, once with no line breaks at all. The window is the
// real one, in a real main loop (under Xvfb when there is no display).
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "support/display.hpp"
#include "support/pty_pair.hpp"

#include <cstdlib>
#include <sys/ioctl.h>
#include <thread>

using namespace vantle;

namespace {

// Returns the seconds the console took to show `total` bytes of `pattern`, repeated.
double flood(AppState& state, test::PtyPair& pty, const std::string& pattern, std::size_t total,
             long& rss_half, long& rss_end) {
    const std::string end_mark = "\nEND-OF-FLOOD\n";
    // What the view has drawn, not only what it holds.
    auto shown_end = [&] { return state.window->console().shows_end(end_mark); };
    std::size_t written = 0;
    std::thread device([&] {
        std::string chunk;
        while (chunk.size() < 64 * 1024)
            chunk += pattern;
        while (written < total) {
            const std::size_t n = std::min(chunk.size(), total - written);
            pty.device_writes(chunk.substr(0, n));
            written += n;
        }
        pty.device_writes(end_mark);
    });
    const auto start = std::chrono::steady_clock::now();
    auto context = Glib::MainContext::get_default();
    bool half = false;
    while (!shown_end()) {
        context->iteration(true);
        if (!half && written >= total / 2) {
            half = true;
            rss_half = bench::status_kib("VmRSS");
        }
    }
    const double took = bench::seconds_since(start);
    device.join();
    rss_end = bench::status_kib("VmRSS");
    state.window->console().clear();
    return took;
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display(argc, argv);
    Gtk::Main kit(argc, argv);
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
    const std::size_t total = megabytes * 1000 * 1000;

    test::PtyPair pty;
    AppState state;
    build_main_window(state, {{"bench", pty.slave_path}});
    state.window->show();
    state.window->port_button(0).set_active(true);

    std::string line(79, ' ');
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<char>('!' + i % 90);
    line += '\n';
    std::string endless(997, ' ');
    for (std::size_t i = 0; i < endless.size(); ++i)
        endless[i] = static_cast<char>('a' + i % 26);

    // Noise: every byte value, zero bytes and invalid UTF-8 included.
    std::string noise(64 * 1024, ' ');
    std::uint32_t x = 2463534242u;
    for (auto& c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }

    std::printf("console flood, %zu MB each, through a pty into the real window\n", megabytes);
    for (const auto& [name, pattern] :
         {std::pair{"80-column lines", line}, std::pair{"no line breaks", endless},
          std::pair{"random bytes", noise}}) {
        long half = 0, end = 0;
        const double took = flood(state, pty, pattern, total, half, end);
        std::printf("  %-16s %6.2f s  %7.2f MB/s  RSS at half %6ld KiB, at end %6ld KiB\n", name,
                    took, total / took / 1e6, half, end);
    }
    std::printf("  peak RSS %ld KiB\n", bench::status_kib("VmHWM"));
    close_port(state);
    return 0;
}
