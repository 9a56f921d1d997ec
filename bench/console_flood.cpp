// Floods the console through a pseudo-terminal and prints how fast it shows the text and how much
// memory it holds: once with 80-column lines, once with no line breaks at all. The window is the
// real one, in a real main loop (under Xvfb when there is no display). With `--record raw|text` the
// console also keeps a session record of each flood, in a temporary file, and a raw record is
// checked against every byte that was sent.
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "support/display.hpp"
#include "support/pty_pair.hpp"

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

// The writes the device makes: `total` bytes of `pattern`, repeated, in chunks, then the mark.
void each_write(const std::string& pattern, std::size_t total,
                const std::function<void(const std::string&)>& write) {
    std::string chunk;
    while (chunk.size() < 64 * 1024)
        chunk += pattern;
    for (std::size_t written = 0; written < total;) {
        const std::size_t n = std::min(chunk.size(), total - written);
        write(chunk.substr(0, n));
        written += n;
    }
    write(end_mark);
}

// Whether the file holds exactly what the device wrote.
bool holds_every_byte(const std::string& path, const std::string& pattern, std::size_t total) {
    std::ifstream in(path, std::ios::binary);
    bool same = true;
    std::string got;
    each_write(pattern, total, [&](const std::string& piece) {
        got.resize(piece.size());
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        same = same && in.gcount() == static_cast<std::streamsize>(piece.size()) && got == piece;
    });
    return same && in.peek() == std::char_traits<char>::eof();
}

// Returns the seconds the console took to show `total` bytes of `pattern`, repeated.
double flood(AppState& state, test::PtyPair& pty, const std::string& pattern, std::size_t total,
             long& rss_half, long& rss_end) {
    // What the view has drawn, not only what it holds.
    auto shown_end = [&] { return state.window->console().shows_end(end_mark); };
    std::size_t written = 0;
    std::thread device([&] {
        each_write(pattern, total, [&](const std::string& piece) {
            pty.device_writes(piece);
            written += piece.size();
        });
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
    std::size_t megabytes = 20;
    std::optional<RecordFormat> record;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc)
            record = record_format_named(argv[++i]);
        else
            megabytes = std::strtoul(argv[i], nullptr, 10);
    }
    const std::size_t total = megabytes * 1000 * 1000;
    char record_dir[] = "/tmp/vantle-flood-XXXXXX";
    if (record && ::mkdtemp(record_dir) == nullptr)
        return 1;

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

    std::printf("console flood, %zu MB each, through a pty into the real window%s%s\n", megabytes,
                record ? ", recording " : "", record ? record_format_name(*record) : "");
    for (const auto& [name, pattern] :
         {std::pair{"80-column lines", line}, std::pair{"no line breaks", endless},
          std::pair{"random bytes", noise}}) {
        long half = 0, end = 0;
        const std::string record_path = std::string(record_dir) + "/record";
        if (record)
            start_recording(state, record_path, *record);
        const double took = flood(state, pty, pattern, total, half, end);
        std::printf("  %-16s %6.2f s  %7.2f MB/s  RSS at half %6ld KiB, at end %6ld KiB\n", name,
                    took, total / took / 1e6, half, end);
        if (record) {
            const bool recording = state.record.is_open();
            stop_recording(state);
            std::ifstream in(record_path, std::ios::binary | std::ios::ate);
            std::printf("    record: %lld bytes%s\n", static_cast<long long>(in.tellg()),
                        !recording                                      ? ", RECORDING STOPPED"
                        : *record == RecordFormat::text                 ? ""
                        : holds_every_byte(record_path, pattern, total) ? ", every byte as sent"
                                                                        : ", NOT THE BYTES SENT");
            std::remove(record_path.c_str());
        }
    }
    std::printf("  peak RSS %ld KiB\n", bench::status_kib("VmHWM"));
    close_port(state);
    if (record)
        ::rmdir(record_dir);
    return 0;
}
