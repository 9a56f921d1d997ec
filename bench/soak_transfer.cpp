// SPDX-License-Identifier: GPL-3.0-or-later
// Sends a large file of random bytes from the real console to the device simulator, which asks
// for the blocks in a random, hostile but lawful order: one full pass in order, and between its
// blocks repeats, jumps back, requests past the end and negative and extreme block numbers. Every
// frame the device takes is checked against the file, and so is the file it saves.
//
// With --split the device's line delivers its replies in random pieces with pauses now and then,
// as a serial line cuts them, so every reply must be assembled across reads.
//
//   bench_soak_transfer [--mib N] [--seed S] [--split]     (defaults: 64 MiB, seed 1, whole)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "support/display.hpp"
#include "support/pump.hpp"
#include "support/request_script.hpp"
#include "support/sim_transfer.hpp"
#include "transfer_bench.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vantle;

int main(int argc, char* argv[]) {
    test::ensure_display();
    Gtk::Main kit(argc, argv);
    long mib = 64;
    unsigned long long seed = 1;
    bool split = false;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--split") == 0)
            split = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--mib") == 0)
            mib = std::strtol(argv[++i], nullptr, 10);
        else if (i + 1 < argc && std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else
            usage = true;
    }
    if (usage || mib < 0 || mib >= 2048) {
        std::fprintf(stderr, "usage: %s [--mib N (0..2047)] [--seed S] [--split]\n", argv[0]);
        return 2;
    }

    const std::size_t size = static_cast<std::size_t>(mib) << 20;
    const bench::TransferFiles files("vantle-soak", "soak.bin", size, seed);
    const test::RequestScript script =
        test::random_request_script(static_cast<std::int64_t>(size), seed);

    test::PtyPair line;
    ConsoleApp app({{"soak", line.slave_path}});
    app.window().show();
    app.window().port_button(0).set_active(true);
    test::pump_until([&] { return app.window().get_mapped(); });

    std::printf("soak: %ld MiB of random bytes (seed %llu), blocks 0..%zu, through the console to "
                "the device simulator\n",
                mib, seed, size / 512);
    std::printf("line: %s\n", split
                                  ? "replies cut into pieces of 1 to 16 bytes, pauses up to 20 ms "
                                    "now and then (seed as above)"
                                  : "replies whole");
    std::printf("requests: %zu\n", script.requests());
    for (std::size_t k = 0; k < test::request_kinds; ++k)
        std::printf("  %-13s %9zu\n", test::request_kind_names[k], script.count[k]);
    std::fflush(stdout);

    const test::DeviceReport r = test::send_through_console(
        app.transfer(), line, files.path, files.content, script.steps, files.receive_dir,
        std::chrono::seconds(120 + 20 * mib), {.split = split, .seed = seed});
    const bool ok = r.ended == "ack" && r.requests == script.requests() &&
                    r.frames_ok == script.requests() && r.frames_bad == 0 && r.frames_wrong == 0 &&
                    r.line_faults == 0 && r.saved_equal && !app.transfer().active();

    std::printf("transfer ended:       %s\n", r.ended.empty() ? "(not in time)" : r.ended.c_str());
    std::printf("time:                 %.2f s, %.0f frames/s\n", r.seconds,
                r.frames_ok / r.seconds);
    std::printf("frames taken:         %zu of %zu requested\n", r.frames_ok, script.requests());
    std::printf("frames refused (bad): %zu\n", r.frames_bad);
    std::printf("frames with wrong marker or data: %zu\n", r.frames_wrong);
    std::printf("frames above 65535:   %zu\n", r.frames_wrapped);
    std::printf("line faults:          %zu\n", r.line_faults);
    if (!r.first_fault.empty())
        std::printf("first fault:          %s\n", r.first_fault.c_str());
    std::printf("received file:        %s\n", r.saved_equal ? "equal to the original" : "DIFFERS");
    std::printf("peak RSS:             %ld KiB\n", bench::status_kib("VmHWM"));
    std::printf("result:               %s\n", ok ? "ok" : "FAILED");
    app.port().close_port();
    return ok ? 0 : 1;
}
