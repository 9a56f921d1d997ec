// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One file transfer to the device simulator on the master of a pty. The device checks each
// frame's header bits, length and CRC-32 against the block it asked for; here its marker and data
// are checked against the file, so no frame the device takes can be wrong and go unseen. The
// console drives the transfer in send_through_console(); the transfer benchmark also drives it
// with a host of its own.

#include "app/transfer_session.hpp"
#include "sim/device.hpp"
#include "support/pty_pair.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace vantle::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes random_file(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    Bytes out(size);
    for (auto& byte : out)
        byte = static_cast<std::uint8_t>(rng() >> 56);
    return out;
}

inline void write_file(const std::filesystem::path& path, const Bytes& content) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
}

inline Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What the device saw of one transfer.
struct DeviceReport {
    std::string ended;              // "ack", "can" or "abandoned"; empty: not ended in time
    double seconds = 0;             // from the start given to finish() to the end of the transfer
    std::size_t requests = 0;       // requests the device wrote, repeats after a bad frame included
    std::size_t frames_ok = 0;      // frames the device took
    std::size_t frames_bad = 0;     // frames the device refused
    std::size_t frames_wrong = 0;   // frames the device took whose marker or data is wrong
    std::size_t frames_wrapped = 0; // frames of blocks above 65535: their header holds bits 0..15
    std::size_t line_faults = 0;    // bad command lines, line errors, hang-ups, failed saves
    std::string first_fault;        // the first of all these faults, as the device logs it
    bool saved_equal = false;       // the file the device saved is the one sent
    sim::LineTotals line;           // the bytes that crossed the line, both ways
    double console_seconds = 0;     // from the start until the console saw the end (console only)
};

// How the device's line delivers its bytes: whole, or cut into pieces with pauses now and then
// (the same seed cuts the same way); at the pty's speed, or paced both ways to `baud` bit/s.
struct LineDelivery {
    bool split = false;
    std::uint64_t seed = 1;
    unsigned baud = 0;
};

// The device simulator on a duplicate of the pty's master, so the line stays up for the next
// transfer once this one is gone. It saves what it receives in `receive_dir`.
class SimDevice {
public:
    SimDevice(const PtyPair& pty, const Bytes& file, std::vector<sim::Step> script,
              const std::filesystem::path& receive_dir, LineDelivery line = {})
        : m_file(file), m_device(unique_fd(::dup(pty.master.get())),
                                 options(std::move(script), receive_dir, line)) {
        m_device.start();
    }

    bool ended() const { return m_ended.load(std::memory_order_acquire); }

    // Stops the device and reports, with the time since `start`; the saved file is removed.
    DeviceReport finish(std::chrono::steady_clock::time_point start) {
        m_device.stop();
        DeviceReport report = m_report;
        report.line = m_device.totals();
        if (ended())
            report.seconds = std::chrono::duration<double>(m_end - start).count();
        if (!m_saved.empty()) {
            report.saved_equal = read_file(m_saved) == m_file;
            std::filesystem::remove(m_saved);
        }
        return report;
    }

private:
    sim::Options options(std::vector<sim::Step> script, const std::filesystem::path& dir,
                         LineDelivery line) {
        sim::Options o;
        o.greeting.clear();
        o.split = line.split;
        o.seed = line.seed;
        o.baud = line.baud;
        o.receive_dir = dir;
        o.script = std::move(script);
        // On the device's thread, with its lock held; finish() reads the results after stop().
        o.on_event = [this](const sim::Event& e) { note(e); };
        return o;
    }

    // Cheap, as it runs between the device's receiving a frame and its next request.
    bool holds_file_data(std::int64_t block, const Bytes& frame) const {
        std::span<const std::uint8_t> data;
        if (block >= 0 && block * 512 < static_cast<std::int64_t>(m_file.size())) {
            const auto offset = static_cast<std::size_t>(block) * 512;
            data = std::span(m_file).subspan(offset,
                                             std::min<std::size_t>(512, m_file.size() - offset));
        }
        return frame.size() == data.size() + 9 && frame[0] == 0x43 &&
               std::equal(data.begin(), data.end(), frame.begin() + 5);
    }

    void note(const sim::Event& e) {
        using Kind = sim::Event::Kind;
        bool fault = false;
        switch (e.kind) {
        case Kind::request:
            ++m_report.requests;
            break;
        case Kind::frame_ok:
            ++m_report.frames_ok;
            if (e.block > 0xFFFF)
                ++m_report.frames_wrapped;
            if (!holds_file_data(e.block, e.bytes)) {
                ++m_report.frames_wrong;
                fault = true;
            }
            break;
        case Kind::frame_bad:
            ++m_report.frames_bad;
            fault = true;
            break;
        case Kind::command_bad:
        case Kind::io_error:
        case Kind::hangup:
        case Kind::save_failed:
        case Kind::script_exhausted:
            ++m_report.line_faults;
            fault = true;
            break;
        case Kind::file_saved:
            m_saved = e.text;
            break;
        case Kind::transfer_ended:
            m_report.ended = e.text;
            m_end = std::chrono::steady_clock::now();
            m_ended.store(true, std::memory_order_release);
            g_main_context_wakeup(nullptr); // a console waiting in its main loop looks again
            break;
        default:
            break;
        }
        if (fault && m_report.first_fault.empty())
            m_report.first_fault = sim::describe(e);
    }

    const Bytes& m_file;
    DeviceReport m_report;
    std::filesystem::path m_saved;
    std::chrono::steady_clock::time_point m_end;
    std::atomic<bool> m_ended{false};
    sim::Device m_device; // last: its thread stops before the members above go
};

// Chooses `path` in the console, whose port must be open on the pty's slave, and runs the main
// loop until the device has ended the transfer (or `timeout` has passed), then until the console
// has seen the end too. `content` is what the file holds.
inline DeviceReport send_through_console(TransferSession& transfer, const PtyPair& pty,
                                         const std::filesystem::path& path, const Bytes& content,
                                         std::vector<sim::Step> script,
                                         const std::filesystem::path& receive_dir,
                                         std::chrono::seconds timeout, LineDelivery line = {}) {
    SimDevice device(pty, content, std::move(script), receive_dir, line);
    auto context = Glib::MainContext::get_default();
    bool timed_out = false;
    // A single timer at the deadline, so the loop sleeps between the port's events.
    sigc::connection guard = Glib::signal_timeout().connect(
        [&timed_out] {
            timed_out = true;
            return false;
        },
        static_cast<unsigned>(std::chrono::milliseconds(timeout).count()));
    const auto start = std::chrono::steady_clock::now();
    transfer.on_file_chosen(path.string());
    while (!device.ended() && !timed_out)
        context->iteration(true);
    while (transfer.active() && !timed_out)
        context->iteration(true);
    const auto console_end = std::chrono::steady_clock::now();
    guard.disconnect();
    DeviceReport report = device.finish(start);
    if (!transfer.active())
        report.console_seconds = std::chrono::duration<double>(console_end - start).count();
    return report;
}

} // namespace vantle::test
