// SPDX-License-Identifier: GPL-3.0-or-later
// Sends a file of random bytes from the real console (its window shown, its main loop running,
// under Xvfb when there is no display) to the device simulator through a pty, and beside it the
// same file from the least a host can do: a plain loop that answers each request with its frame.
// The two take turns, round after round, so a noisy machine slows both alike. Every frame the
// device takes is checked against the file, and so is the file it saves.
//
//   bench_transfer_speed [--mib N] [--rounds N]     (defaults: 16 MiB, 3 rounds)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "responder.hpp"
#include "support/display.hpp"
#include "support/pump.hpp"
#include "support/sim_transfer.hpp"
#include "transfer_bench.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vantle;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

bool report_row(int round, const char* host, const test::DeviceReport& r, std::size_t blocks,
                double cpu, double ratio) {
    const bool ok = bench::all_taken(r, blocks);
    std::printf("  %5d  %-9s  %8.3f  %9.0f  %9.1f  %s", round, host, r.seconds,
                r.frames_ok / r.seconds, cpu * 1e6 / blocks, ok ? "ok" : "FAILED");
    if (ratio > 0)
        std::printf("   x %.2f", ratio);
    if (!ok)
        bench::print_faults(r);
    std::printf("\n");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    long mib = 16;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mib") == 0)
            mib = std::strtol(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    if (mib < 0 || mib >= 2048 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [--mib N (0..2047)] [--rounds N (1 or more)]\n", argv[0]);
        return 2;
    }

    const std::size_t size = static_cast<std::size_t>(mib) << 20;
    const bench::TransferFiles files("vantle-speed", "payload.bin", size, 20240601);
    const std::size_t blocks = size / 512 + 1;
    const auto last = static_cast<std::int64_t>(blocks - 1);

    test::PtyPair console_line;
    test::PtyPair responder_line;
    ConsoleApp app({{"bench", console_line.slave_path}});
    app.window().show();
    app.window().port_button(0).set_active(true);
    test::pump_until([&] { return app.window().get_mapped(); });

    std::printf("file transfer: %ld MiB of random bytes, blocks 0..%lld, to the device simulator "
                "on a pty\n",
                mib, static_cast<long long>(last));
    if (last > 0xFFFF)
        std::printf("block numbers wrap: blocks 65536..%lld go out with bits 0..15 in the "
                    "header\n",
                    static_cast<long long>(last));
    else
        std::printf("block numbers do not wrap: all stay below 65536 (32 MiB or more wraps)\n");
    std::printf("  round  host        seconds   blocks/s  host CPU   checked  console/responder\n"
                "                                          us/block\n");

    bool all_ok = true;
    std::size_t wrapped = 0;
    std::vector<double> responder_times, console_times, ratios, responder_cpu, console_cpu;
    for (int round = 1; round <= rounds; ++round) {
        test::DeviceReport r;
        double cpu = bench::thread_cpu_seconds();
        {
            test::SimDevice device(responder_line, files.content, {}, files.receive_dir);
            const auto start = std::chrono::steady_clock::now();
            bench::respond(responder_line.slave.get(), files.path, static_cast<std::int64_t>(size));
            cpu = bench::thread_cpu_seconds() - cpu;
            r = device.finish(start);
        }
        all_ok &= report_row(round, "responder", r, blocks, cpu, 0);
        responder_cpu.push_back(cpu);

        cpu = bench::thread_cpu_seconds();
        const test::DeviceReport c =
            test::send_through_console(app.transfer(), console_line, files.path, files.content, {},
                                       files.receive_dir, std::chrono::seconds(60 + 10 * mib));
        cpu = bench::thread_cpu_seconds() - cpu;
        console_cpu.push_back(cpu);
        // The user's "Ok": the next round shows the window afresh, as a new transfer does.
        app.window().transfer_window().hide();
        responder_times.push_back(r.seconds);
        console_times.push_back(c.seconds);
        ratios.push_back(c.seconds / r.seconds);
        all_ok &= report_row(round, "console", c, blocks, cpu, ratios.back());
        wrapped = std::max({wrapped, r.frames_wrapped, c.frames_wrapped});
    }
    const double responder = median(responder_times);
    const double console = median(console_times);
    std::printf("median: responder %.3f s (%.0f blocks/s), console %.3f s (%.0f blocks/s)\n",
                responder, blocks / responder, console, blocks / console);
    std::printf("console / responder: %.2f (median of the rounds' ratios; %.2f of the median "
                "times)\n",
                median(ratios), console / responder);
    std::printf("host CPU per block (median): responder %.1f us, console %.1f us\n",
                median(responder_cpu) * 1e6 / blocks, median(console_cpu) * 1e6 / blocks);
    std::printf("frames above block 65535, header wrapped and taken by the device: %zu\n", wrapped);
    std::printf("every frame and every received file checked: %s\n", all_ok ? "ok" : "FAILED");
    app.port().close_port();
    return all_ok ? 0 : 1;
}
