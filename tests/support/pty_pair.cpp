// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pty_pair.hpp"

#include "link/fd_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vantle::test {

// Opens a pseudo-terminal and moves test bytes across it. What device_writes puts into the master
// arrives at the slave, where queued_for_port counts it without taking it; what is written to the
// slave comes back through read_until, which serves both device_reads and device_drain. Failing to
// open, write or count throws, while a read that runs out of time returns what it has.
PtyPair::PtyPair() {
    int m = -1;
    int s = -1;
    char name[256] = {};
    if (::openpty(&m, &s, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    master.reset(m);
    slave.reset(s);
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    slave_path = name;
    // Both ends raw, so the slave's line discipline neither echoes nor translates what the
    // device writes before the console has set the port up.
    termios t;
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(s, TCSANOW, &t);
    ::tcgetattr(m, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m, TCSANOW, &t);
}

void PtyPair::device_writes(const std::vector<std::uint8_t>& bytes) const {
    if (write_all(master.get(), bytes))
        throw std::runtime_error("write to pty master failed");
}

void PtyPair::device_writes(const std::string& text) const {
    device_writes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// With `quiet_ends`, `per_wait` starts afresh at each poll; without it, it is one budget for the
// whole call: of 100 ms, a piece that comes after 30 leaves 70 for the rest.
static std::vector<std::uint8_t> read_until(int fd, std::size_t count,
                                            std::chrono::milliseconds per_wait, bool quiet_ends) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + per_wait;
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Held at 0 once the deadline is past, since poll takes a negative wait as no limit; bytes
        // already there are still read.
        const int wait = quiet_ends ? static_cast<int>(per_wait.count())
                                    : static_cast<int>(std::max<long>(0, left.count()));
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
            break;
        std::uint8_t buf[4096];
        // Bytes beyond `count` stay queued for the next call: with 5000 wanted and 4096 in hand,
        // this takes at most 904.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::vector<std::uint8_t> PtyPair::device_reads(std::size_t count,
                                                std::chrono::milliseconds timeout) const {
    return read_until(master.get(), count, timeout, false);
}

std::vector<std::uint8_t> PtyPair::device_drain(std::chrono::milliseconds quiet) const {
    // No count to reach, so only quiet or a failed read ends it.
    return read_until(master.get(), SIZE_MAX, quiet, true);
}

std::size_t PtyPair::queued_for_port() const {
    int n = 0;
    if (::ioctl(slave.get(), FIONREAD, &n) != 0)
        throw std::runtime_error("FIONREAD on pty slave failed");
    return static_cast<std::size_t>(n);
}

bool PtyPair::wait_until_queued(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Counted before the clock is checked, so bytes already queued succeed even with a timeout of
    // zero.
    while (queued_for_port() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vantle::test
