/*
 * One thread carries bytes between a pseudo-terminal master and a DeviceCore, while callers on
 * other threads reach the same core under m_mutex. While the line is up, a pass of run() takes the
 * core's output into m_pending, sleeps in poll() on the master and an eventfd, writes what the
 * pace allows and feeds what it reads to the core. Callers that change something write to the
 * eventfd to end that sleep; callers that wait for something sleep on m_changed.
 */
#include "sim/device.hpp"

#include "link/fd_io.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>

namespace vantle::sim {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

bool is_hangup(const std::error_code& error) {
    return error.value() == EIO;
}

} // namespace

// Members are initialised in the order the class declares them, so m_baud, m_split and m_rng copy
// their options before m_core takes the whole set by move.
Device::Device(unique_fd master, Options options)
    : m_baud(options.baud), m_split(options.split), m_rng(options.seed), m_core(std::move(options)),
      m_master(std::move(master)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_wake)
        throw std::system_error(last_error(), "eventfd");
    // Non-blocking, so a host that stops reading cannot hold the thread in write() forever.
    const int flags = ::fcntl(m_master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(m_master.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        throw std::system_error(last_error(), "fcntl on the pty master");
}

Device::~Device() {
    stop();
}

void Device::start() {
    if (m_thread.joinable() || !m_master)
        return;
    m_stop = false;
    {
        const std::lock_guard lock(m_mutex);
        // Set before the thread exists, so a pause_reading() right after start() waits for the
        // thread to take the change on instead of finding m_running false and returning early.
        m_running = true;
    }
    m_thread = std::thread([this] {
        run();
        {
            const std::lock_guard lock(m_mutex);
            m_running = false;
        }
        // Without this, a pause_reading() caller still asleep would wait for a thread that has
        // ended.
        m_changed.notify_all();
    });
}

void Device::stop() {
    if (!m_thread.joinable())
        return;
    // The flag goes first: once woken, run() must find it set, or it would go back to sleep in
    // poll().
    m_stop = true;
    wake();
    m_thread.join();
}

void Device::unplug() {
    // run() works with the bare descriptor number, so the thread is joined before the master is
    // closed.
    stop();
    const std::lock_guard lock(m_mutex);
    m_master.reset();
}

void Device::pause_reading(bool paused) {
    m_paused = paused;
    wake();
    std::unique_lock lock(m_mutex);
    // With no thread running this returns at once, and the next run() picks m_paused up on its
    // first pass.
    m_changed.wait(lock, [&] { return !m_running || m_reading_paused == paused; });
}

void Device::write_text(std::string_view text) {
    {
        const std::lock_guard lock(m_mutex);
        m_core.write_text(text);
    }
    wake();
}

std::vector<Event> Device::events() const {
    const std::lock_guard lock(m_mutex);
    return m_core.events();
}

bool Device::wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return done(m_core.events()); });
}

std::vector<std::uint8_t> Device::received_file() const {
    const std::lock_guard lock(m_mutex);
    return m_core.received_file();
}

void Device::wake() const {
    const std::uint64_t one = 1;
    // The counter only has to become non-zero; a full counter (EAGAIN) is as good.
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
}

void Device::note(Event event) {
    {
        // The mutex is not recursive, so run() calls note() only outside its own locked blocks.
        const std::lock_guard lock(m_mutex);
        m_core.note(std::move(event));
    }
    m_changed.notify_all();
}

int Device::pace_wait_ms() const {
    if (m_pending.empty())
        return 0;
    const auto left = m_not_before - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Rounded up, so the wait does not end just before its time and spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

std::size_t Device::next_piece() {
    std::size_t most = m_pending.size();
    if (m_split)
        most = std::min<std::size_t>(most, 1 + m_rng() % 16);
    // At 115200 baud the limit is 115200 / 10 / 100 = 115 bytes. Below 1000 baud the division
    // gives 0, and max() keeps the piece at one byte so that the output still moves.
    if (m_baud > 0)
        most = std::min<std::size_t>(most, std::max(1u, m_baud / 10 / 100)); // 10 ms of line
    return most;
}

void Device::paced(std::size_t written) {
    if (m_baud == 0 && !m_split)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The line's time runs on from the last piece, unless the line has been idle since.
    auto next = std::max(m_not_before, now);
    // A byte takes ten bits of line time: 115 bytes at 115200 baud hold the next write back by 115
    // * 10,000,000 / 115200 = 9982 microseconds.
    if (m_baud > 0)
        next += std::chrono::microseconds(written * 10'000'000ULL / m_baud);
    if (m_split && m_rng() % 50 == 0)
        next += std::chrono::microseconds(m_rng() % 20'001);
    m_not_before = next;
}

bool Device::flush_pending() {
    // paced() may move m_not_before ahead after a piece, which ends the loop with bytes left over;
    // run() then polls with the remaining wait as its timeout. A full pty (EAGAIN) also leaves the
    // rest in m_pending and still counts as up, and a hang-up keeps the unsent bytes for when the
    // line is back.
    while (!m_pending.empty() && pace_wait_ms() == 0) {
        const ssize_t n = ::write(m_master.get(), m_pending.data(), next_piece());
        if (n > 0) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + n);
            paced(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        const std::error_code error = last_error();
        if (!is_hangup(error))
            note({Event::Kind::io_error, {}, 0, {}, "write: " + error.message()});
        return false;
    }
    return true;
}

void Device::run() {
    const int master = m_master.get();
    bool hung = false;
    std::array<std::uint8_t, 4096> buffer;
    while (!m_stop) {
        const bool paused = m_paused;
        {
            const std::lock_guard lock(m_mutex);
            const std::vector<std::uint8_t> out = m_core.take_output();
            m_pending.insert(m_pending.end(), out.begin(), out.end());
            // Any read made under the older setting is over by now, and this pass polls with the
            // new one, so a waiting pause_reading() may return.
            m_reading_paused = paused;
        }
        m_changed.notify_all();
        if (hung) {
            // Sleep on the wake-up only, then look at the master without waiting.
            pollfd wake{m_wake.get(), POLLIN, 0};
            ::poll(&wake, 1, static_cast<int>(hangup_backoff.count()));
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(m_wake.get(), &count, sizeof count);
            pollfd line{master, 0, 0};
            // poll() reports POLLHUP and POLLERR even when no events are asked for. Once neither
            // shows, the next pass serves the line normally again.
            hung = ::poll(&line, 1, 0) != 0 && (line.revents & (POLLHUP | POLLERR));
            continue;
        }

        std::array<pollfd, 2> fds{{{m_wake.get(), POLLIN, 0}, {master, 0, 0}}};
        if (!paused)
            fds[1].events |= POLLIN;
        // A paced line waits for its time, then for room.
        const int wait = pace_wait_ms();
        if (!m_pending.empty() && wait == 0)
            fds[1].events |= POLLOUT;
        if (::poll(fds.data(), fds.size(), wait > 0 ? wait : -1) < 0) {
            if (errno != EINTR) {
                note({Event::Kind::io_error, {}, 0, {}, "poll: " + last_error().message()});
                hung = true;
            }
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(m_wake.get(), &count, sizeof count);
        }
        const short ready = fds[1].revents;
        bool up = true;
        if (ready & POLLOUT)
            up = flush_pending();
        // When POLLIN and POLLHUP come together the read goes first, so bytes the host sent just
        // before closing still reach the core.
        if (up && (ready & POLLIN)) {
            std::error_code error;
            const std::size_t n = read_some(master, buffer, error);
            if (n > 0) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_core.feed(std::span(buffer.data(), n));
                }
                m_changed.notify_all();
            } else if (error.value() != EAGAIN) {
                if (error && !is_hangup(error))
                    note({Event::Kind::io_error, {}, 0, {}, "read: " + error.message()});
                up = false;
            }
        } else if (ready & (POLLHUP | POLLERR)) {
            up = false;
        }
        if (!up) {
            hung = true;
            note({Event::Kind::hangup, {}, 0, {}, {}});
        }
    }
}

} // namespace vantle::sim
