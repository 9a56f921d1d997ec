#pragma once

#include "link/unique_fd.hpp"
#include "sim/device_core.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace vantle::sim {

// The simulated device on the master of a pseudo-terminal, served by a thread of its own that
// sleeps in poll() until the line or a wake-up from the controlling thread has something.
//
// While no descriptor of the slave is open, a pty master reports POLLHUP without end and reads
// fail with EIO; the thread then leaves the master out of its poll and looks again every
// `hangup_backoff`, so it neither spins nor misses a host that opens the line later.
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

    // Starts the thread; the greeting is the first thing it writes. Does nothing once unplugged.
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

private:
    void run();
    void wake() const;
    // Writes what it can of m_pending, as the line's pace allows; false when the line is hung
    // up.
    bool flush_pending();
    // How long the line's pace holds the next write back; 0 when it may go now.
    int pace_wait_ms() const;
    // The most the next write may hold, and the pause after it.
    std::size_t next_piece();
    void paced(std::size_t written);
    void note(Event event);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // The line's pace (thread only): no write before m_not_before.
    unsigned m_baud = 0;
    bool m_split = false;
    std::mt19937_64 m_rng;
    std::chrono::steady_clock::time_point m_not_before{};
    DeviceCore m_core;
    unique_fd m_master;
    unique_fd m_wake; // eventfd
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_paused{false};
    std::vector<std::uint8_t> m_pending; // taken from the core, not yet written; thread only
    // Under m_mutex: whether the thread runs, and the pause it last acted on.
    bool m_running = false;
    bool m_reading_paused = false;
};

} // namespace vantle::sim
