// Sends a file of random bytes from the real console (its window shown, its main loop running,
// under Xvfb when there is no display) to the device simulator through a pty, and beside it the
// same file from the least a host can do: a plain loop that answers each request with its frame.
// The two take turns, round after round, so a noisy machine slows both alike. Every frame the
// device takes is checked against the file, and so is the file it saves.
//
//   bench_transfer_speed [--mib N] [--rounds N]     (defaults: 16 MiB, 3 rounds)
#include "app/console_app.hpp"
#include "bench_util.hpp"
#include "link/fd_io.hpp"
#include "sim/host.hpp"
#include "support/display.hpp"
#include "support/pump.hpp"
#include "support/sim_transfer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

using namespace vantle;
namespace fs = std::filesystem;

namespace {

// The minimal host: announces the file on `line`, then reads "send N" lines and writes each
// block's frame, until "ack". False when the device cancels or the line fails or falls silent.
bool respond(int line, const fs::path& path, std::int64_t size) {
    const unique_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::string announcement = "rcv " + path.filename().string() + " " + std::to_string(size);
    if (!file || write_all(line, sim::host::line_frame(announcement)))
        return false;
    std::string pending;
    char buffer[4096];
    std::uint8_t data[512];
    for (;;) {
        pollfd p{line, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return false;
        const ssize_t n = ::read(line, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(n));
        while (const auto reply = sim::host::next_line(pending)) {
            if (reply->starts_with("ack"))
                return true;
            if (reply->starts_with("can"))
                return false;
            if (!reply->starts_with("send "))
                continue;
            const long long block = std::strtoll(reply->c_str() + 5, nullptr, 10);
            ssize_t length = 0;
            if (block >= 0)
                length = ::pread(file.get(), data, sizeof data, block * 512);
            if (length < 0 ||
                write_all(line, sim::host::block_frame(static_cast<std::uint16_t>(block),
                                                       {data, static_cast<std::size_t>(length)})))
                return false;
        }
    }
}

// CPU seconds of the calling thread: the host's own work, without the device's thread and the
// waits between them, so it varies far less than the wall time on a busy machine.
double thread_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

bool report_row(int round, const char* host, const test::DeviceReport& r, std::size_t blocks,
                double cpu, double ratio) {
    const bool ok = r.ended == "ack" && r.frames_ok == blocks && r.frames_bad == 0 &&
                    r.frames_wrong == 0 && r.line_faults == 0 && r.saved_equal;
    std::printf("  %5d  %-9s  %8.3f  %9.0f  %9.1f  %s", round, host, r.seconds,
                r.frames_ok / r.seconds, cpu * 1e6 / blocks, ok ? "ok" : "FAILED");
    if (ratio > 0)
        std::printf("   x %.2f", ratio);
    if (!ok)
        std::printf("  (ended \"%s\", %zu frames taken, %zu refused, %zu wrong, %zu line faults, "
                    "file %s; first fault: %s)",
                    r.ended.c_str(), r.frames_ok, r.frames_bad, r.frames_wrong, r.line_faults,
                    r.saved_equal ? "equal" : "NOT equal", r.first_fault.c_str());
    std::printf("\n");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    test::ensure_display(argc, argv);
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

    const fs::path dir = fs::temp_directory_path() / ("vantle-speed-" + std::to_string(::getpid()));
    const fs::path receive_dir = dir / "received";
    fs::create_directories(receive_dir);
    const fs::path path = dir / "payload.bin";
    const std::size_t size = static_cast<std::size_t>(mib) << 20;
    const test::Bytes content = test::random_file(size, 20240601);
    test::write_file(path, content);
    const std::size_t blocks = size / 512 + 1;
    const auto last = static_cast<std::int64_t>(blocks - 1);

    test::PtyPair console_line;
    test::PtyPair responder_line;
    AppState state;
    build_main_window(state, {{"bench", console_line.slave_path}});
    state.window->show();
    state.window->port_button(0).set_active(true);
    test::pump_until([&] { return state.window->get_mapped(); });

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
        double cpu = thread_cpu_seconds();
        {
            test::SimDevice device(responder_line, content, {}, receive_dir);
            const auto start = std::chrono::steady_clock::now();
            respond(responder_line.slave.get(), path, static_cast<std::int64_t>(size));
            cpu = thread_cpu_seconds() - cpu;
            r = device.finish(start);
        }
        all_ok &= report_row(round, "responder", r, blocks, cpu, 0);
        responder_cpu.push_back(cpu);

        cpu = thread_cpu_seconds();
        const test::DeviceReport c =
            test::send_through_console(state, console_line, path, content, {}, receive_dir,
                                       std::chrono::seconds(60 + 10 * mib));
        cpu = thread_cpu_seconds() - cpu;
        console_cpu.push_back(cpu);
        // The user's "Ok": the next round shows the window afresh, as a new transfer does.
        state.window->transfer_window().hide();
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
    close_port(state);
    fs::remove_all(dir);
    return all_ok ? 0 : 1;
}
