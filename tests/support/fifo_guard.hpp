// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantle::test {

// A named pipe at `path`, where the console expects a file of its own, and a watchdog for the
// code under test: an open that waits there for a peer is let go after `patience`, so that the
// test fails rather than hangs. The watchdog opens the pipe's two ends at once (O_RDWR never
// waits) and closes them again: the waiting open returns, a read then finds the end, and a write
// fails (EPIPE, with SIGPIPE ignored while the guard lives).
class FifoGuard {
public:
    explicit FifoGuard(std::string path,
                       std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        m_previous = ::signal(SIGPIPE, SIG_IGN);
        m_watchdog = std::thread([this, patience] {
            const auto deadline = std::chrono::steady_clock::now() + patience;
            while (!m_done && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!m_done) {
                m_ran_out = true;
                const int fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~FifoGuard() {
        m_done = true;
        m_watchdog.join();
        ::signal(SIGPIPE, m_previous);
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool made() const { return m_made; }
    // Whether the test ran past the patience, so that the watchdog had to let an open go.
    bool ran_out() const { return m_ran_out; }

private:
    std::string m_path;
    bool m_made = false;
    void (*m_previous)(int) = SIG_DFL;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ran_out{false};
    std::thread m_watchdog;
};

} // namespace vantle::test
