// SPDX-License-Identifier: GPL-3.0-or-later
// Sends a file of random bytes from the real console (its window shown, its main loop running,
// under Xvfb when there is no display) to the device simulator over a line paced both ways, as a
// serial line of RATE bit/s carries it (8N1: 10 bits a byte), and sets the time the transfer
// takes beside the time its bytes take on the wire: the announcement and the frames one way, the
// device's requests and its "ack" the other. A stop-and-wait transfer can take no less; what it
// takes more is the console's own time, and the device's.
//
// Beside the console, the least a host can do (a plain loop that answers each request with its
// frame) shows what the simulator, the pty and the machine cost; the console's own share is what it
// takes more. Then a device whose requests have no line end, which the console takes only after
// 50 ms of quiet on the line: the cost of that quiet rule per block is the figure.
//
//   bench_paced_transfer [--kib N] [--baud RATE]     (defaults: 256 KiB, 57600 bit/s)
#include "app/console_app.hpp"
#include "responder.hpp"
#include "sim/line_pace.hpp"
#include "support/display.hpp"
#include "support/pump.hpp"
#include "support/sim_transfer.hpp"
#include "transfer_bench.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vantle;

namespace {

// The console, driven through the app's interface in this one place.
class Console {
public:
    explicit Console(const std::string& port) : m_app({{"bench", port}}) {
        m_app.window().show();
        m_app.window().port_button(0).set_active(true);
        test::pump_until([&] { return m_app.window().get_mapped(); });
    }
    ~Console() { m_app.port().close_port(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    test::DeviceReport send(const test::PtyPair& line, const bench::TransferFiles& files,
                            std::vector<sim::Step> script, std::chrono::seconds timeout,
                            unsigned baud) {
        test::DeviceReport report = test::send_through_console(
            m_app.transfer(), line, files.path, files.content, std::move(script), files.receive_dir,
            timeout, {.baud = baud});
        // The user's "Ok": the next transfer shows the window afresh.
        m_app.window().transfer_window().hide();
        return report;
    }

private:
    ConsoleApp m_app;
};

// Requests 0 .. SIZE/512 without their line end, then "ack", which has one.
std::vector<sim::Step> requests_without_line_ends(std::size_t size) {
    std::vector<sim::Step> steps;
    for (std::int64_t n = 0; n <= static_cast<std::int64_t>(size / 512); ++n)
        steps.push_back(sim::Step::raw_request("send " + std::to_string(n), n));
    steps.push_back(sim::Step::ack());
    return steps;
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    long kib = 256;
    long baud = 57600;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--kib") == 0)
            kib = std::strtol(argv[++i], nullptr, 10);
        else if (i + 1 < argc && std::strcmp(argv[i], "--baud") == 0)
            baud = std::strtol(argv[++i], nullptr, 10);
        else
            usage = true;
    }
    if (usage || kib < 0 || kib > 65536 || baud < 300 || baud > 4'000'000) {
        std::fprintf(stderr, "usage: %s [--kib N (0..65536)] [--baud RATE (300..4000000)]\n",
                     argv[0]);
        return 2;
    }

    const std::size_t size = static_cast<std::size_t>(kib) << 10;
    const bench::TransferFiles files("vantle-paced", "payload.bin", size, 20240601);
    const std::size_t blocks = size / 512 + 1;
    const sim::LinePace pace(static_cast<unsigned>(baud));
    const auto wire_seconds = [&pace](std::uint64_t bytes) {
        return std::chrono::duration<double>(pace.wire_time(bytes)).count();
    };

    test::PtyPair console_line;
    test::PtyPair responder_line;
    Console console(console_line.slave_path);
    std::printf("paced transfer: %ld KiB of random bytes, blocks 0..%zu, at %ld bit/s both ways "
                "(8N1, 10 bits a byte) to the device simulator on a pty\n",
                kib, blocks - 1, baud);
    std::printf("  host       requests         bytes to  bytes  wire s  measured s  over wire  "
                "per block  of which: device late  host's turn  checked\n"
                "                              device    back\n");
    std::fflush(stdout);

    const auto timeout =
        std::chrono::seconds(60 + static_cast<long>(wire_seconds(size * 2)) + blocks / 5);
    const auto ms_per_block = [blocks](auto t) {
        return std::chrono::duration<double, std::milli>(t).count() / blocks;
    };
    bool all_ok = true;
    const auto row = [&](const char* host, const char* requests, const test::DeviceReport& r,
                         double measured) {
        const bool ok = bench::all_taken(r, blocks) && measured > 0;
        all_ok &= ok;
        const double wire = wire_seconds(r.line.taken + r.line.written);
        const double over = (measured - wire) / blocks;
        std::printf("  %-9s  %-15s  %8llu  %5llu  %6.3f  %10.3f  %7.2f %%  %6.2f ms  %15.2f ms  "
                    "%8.2f ms  %s",
                    host, requests, static_cast<unsigned long long>(r.line.taken),
                    static_cast<unsigned long long>(r.line.written), wire, measured,
                    (measured / wire - 1) * 100, over * 1e3, ms_per_block(r.line.late),
                    ms_per_block(r.line.host_turns), ok ? "ok" : "FAILED");
        if (!ok)
            bench::print_faults(r);
        std::printf("\n");
        std::fflush(stdout);
        return over;
    };

    test::DeviceReport r;
    double measured = 0;
    {
        test::SimDevice device(responder_line, files.content, {}, files.receive_dir,
                               {.baud = static_cast<unsigned>(baud)});
        const auto start = std::chrono::steady_clock::now();
        if (bench::respond(responder_line.slave.get(), files.path, static_cast<std::int64_t>(size)))
            measured =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r = device.finish(start);
    }
    const double floor = row("responder", "with line end", r, measured);
    r = console.send(console_line, files, {}, timeout, static_cast<unsigned>(baud));
    const double with_line_ends = row("console", "with line end", r, r.console_seconds);
    r = console.send(console_line, files, requests_without_line_ends(size), timeout,
                     static_cast<unsigned>(baud));
    const double without_line_ends = row("console", "without", r, r.console_seconds);
    std::printf("the console's own share: %.2f ms a block (its overhead less the responder's)\n",
                (with_line_ends - floor) * 1e3);
    std::printf("the quiet rule costs %.2f ms a block (the overhead without line ends, less that "
                "with them)\n",
                (without_line_ends - with_line_ends) * 1e3);
    std::printf("every frame and every received file checked: %s\n", all_ok ? "ok" : "FAILED");
    return all_ok ? 0 : 1;
}
