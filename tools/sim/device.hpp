// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/unique_fd.hpp"
#include "sim/device_core.hpp"
#include "sim/line_pace.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace vantle::sim {

// What crossed the line, as the device counts it, and where a stop-and-wait exchange spent time
// besides the wire: `late` is the device's own, writing the end of an answer after the line had
// carried it; `host_turns` the host's, from the end of an answer until the host's next bytes came
// (the device's waking up to them included), over `turns` answers.
struct LineTotals {
    std::uint64_t taken = 0;   // bytes the device read from the host
    std::uint64_t written = 0; // bytes the device wrote to the host
    std::chrono::nanoseconds late{};
    std::chrono::nanoseconds host_turns{};
    std::uint64_t turns = 0;
};

// The simulated device on the master of a pseudo-terminal, served by a thread of its own that
// sleeps in poll() until the line or a wake-up from the controlling thread has something.
//
// While no descriptor of the slave is open, a pty master reports POLLHUP without end and reads
// fail with EIO; the thread then leaves the master out of its poll and looks again every
// `hangup_backoff`, so it neither spins nor misses a host that opens the line later. Nobody hears
// a line that nobody has open: what the device writes then, or had not yet written when the host
// went, is dropped.
//
// The device greets each time a host opens the line, as a device that prints a banner when the
// host connects. A host that opens a port discards what it had received, so a greeting written
// between its open and its discard would be lost. The master runs in packet mode, in which the
// pty reports the host's discard (TIOCPKT_FLUSHREAD) and keeps the report until it is read, so
// the device greets right after the discard, also when the host closed and opened the line again
// quicker than the thread could look. A host that discards nothing is greeted `Options::settle`
// after the device saw it open the line (or found it open at start). Until it has greeted, the
// device writes nothing.
//
// start(), stop() and unplug() belong to one controlling thread; everything else may be called
// from any thread.
class Device {
public:
    static constexpr std::chrono::milliseconds hangup_backoff{50};

    Device(unique_fd master, Options options);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Starts the thread. Does nothing once unplugged.
    void start();
    // Joins the thread; the master stays open, so the host sees no hang-up. start() resumes.
    void stop();
    // Stops and closes the master: the host sees the hang-up of an unplugged device.
    void unplug();
    // While paused the device reads nothing, so the host's writes pile up and finally block.
    // Returns once the running thread has taken the change on: after pause_reading(true) no
    // further byte is read.
    void pause_reading(bool paused);
    // The device prints `text`, after anything it has already written.
    void write_text(std::string_view text);

    std::vector<Event> events() const;
    // Blocks the caller until `done(events)` holds or `timeout` passes; returns whether it held.
    // `done` runs with the device's lock held and must not call back into the Device.
    bool wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                  std::chrono::milliseconds timeout) const;
    // The last transfer that ended with "ack".
    std::vector<std::uint8_t> received_file() const;
    LineTotals totals() const;

private:
    using Clock = LinePace::Clock;
    // Whether a host has the line open, as far as the device knows; `opening`: open, not yet
    // greeted.
    enum class Line { unseen, hung, opening, up };
    // What one read of the master in packet mode brought.
    enum class Got { nothing, data, status, discarded, gone };

    void set_packet_mode(bool on);
    void run();
    void wake() const;
    void drain_wake() const;
    bool hung_now() const;
    void look_at_start();
    void wait_for_open();
    void opened();
    void wait_for_greeting();
    void serve(bool paused);
    void hang_up();
    void greet();
    // Puts the next piece of output on the line, and writes it once it has crossed; false when
    // the host has gone.
    bool send(Clock::time_point now);
    // Hands the device what has crossed the line and reads the next piece; false when the host
    // has gone. `news` tells whether the device has something new to answer.
    bool receive(Clock::time_point now, bool& news);
    Got read_line(std::size_t most);
    std::size_t next_piece();
    void note(Event event);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    LinePace m_out; // device to host
    LinePace m_in;  // host to device
    bool m_split = false;
    bool m_greets = true; // a device without a greeting need not wait for the host's discard
    std::chrono::milliseconds m_settle;
    std::mt19937_64 m_rng;
    std::unique_ptr<Core> m_core; // the device's, or a shell's (Options::shell)
    unique_fd m_master;
    unique_fd m_wake; // eventfd
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    // Under m_mutex: whether the thread runs, the pause it last acted on, what crossed.
    bool m_running = false;
    bool m_reading_paused = false;
    LineTotals m_totals;

    // The thread's own.
    Line m_line = Line::unseen;
    Clock::time_point m_settle_by{};             // greet by then a host that discards nothing
    std::vector<std::uint8_t> m_pending;         // taken from the core, not yet written
    std::optional<Clock::time_point> m_heard_at; // when the input the device answers had come
    Clock::time_point m_pending_since{};
    std::size_t m_on_line = 0; // bytes at the front of m_pending crossing the line
    Clock::time_point m_out_due{};
    bool m_out_blocked = false;                  // the host's side is full: wait until it reads
    std::optional<Clock::time_point> m_answered; // when the last answer's end was written
    std::vector<std::uint8_t> m_arriving;        // read, still crossing the line
    Clock::time_point m_in_due{};
    // Whether the last read left bytes behind, and when it was.
    bool m_in_left_some = false;
    Clock::time_point m_in_last_read{};
};

} // namespace vantle::sim
