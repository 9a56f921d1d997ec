// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/device.hpp"

#include "link/fd_io.hpp"
#include "sim/shell_core.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <span>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <system_error>

namespace vantle::sim {

namespace {

using Clock = LinePace::Clock;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

bool is_hangup(const std::error_code& error) {
    return error.value() == EIO;
}

// poll() to the nanosecond, as a paced line's pieces are due between milliseconds; without
// `until`, no limit.
int poll_until(std::span<pollfd> fds, std::optional<Clock::time_point> until) {
    timespec wait{};
    if (until) {
        const auto left = std::max(Clock::duration::zero(), *until - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        wait.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        wait.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    return ::ppoll(fds.data(), fds.size(), until ? &wait : nullptr, nullptr);
}

std::unique_ptr<Core> make_core(Options options) {
    if (options.shell)
        return std::make_unique<ShellCore>(std::move(options.greeting),
                                           std::move(options.on_event));
    return std::make_unique<DeviceCore>(std::move(options));
}

} // namespace

Device::Device(unique_fd master, Options options)
    : m_out(options.baud), m_in(options.baud), m_split(options.split),
      m_greets(!options.greeting.empty() || options.shell), m_settle(options.settle),
      m_rng(options.seed), m_core(make_core(std::move(options))), m_master(std::move(master)),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!m_wake)
        throw std::system_error(last_error(), "eventfd");
    // Non-blocking, so a host that stops reading cannot hold the thread in write() forever.
    const int flags = ::fcntl(m_master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(m_master.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        throw std::system_error(last_error(), "fcntl on the pty master");
    // From the start, so that no host's discard goes unreported.
    set_packet_mode(true);
}

Device::~Device() {
    stop();
    set_packet_mode(false);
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
    stop();
    set_packet_mode(false);
    const std::lock_guard lock(m_mutex);
    m_master.reset();
}

void Device::set_packet_mode(bool on) {
    // Packet mode belongs to the pty, not to this descriptor: a duplicate of the master that
    // outlives the device expects plain reads again.
    int value = on ? 1 : 0;
    if (m_master && ::ioctl(m_master.get(), TIOCPKT, &value) != 0 && on)
        throw std::system_error(last_error(), "packet mode on the pty master");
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
        m_core->write_text(text);
    }
    wake();
}

std::vector<Event> Device::events() const {
    const std::lock_guard lock(m_mutex);
    return m_core->events();
}

bool Device::wait_for(const std::function<bool(const std::vector<Event>&)>& done,
                      std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return done(m_core->events()); });
}

std::vector<std::uint8_t> Device::received_file() const {
    const std::lock_guard lock(m_mutex);
    return m_core->received_file();
}

LineTotals Device::totals() const {
    const std::lock_guard lock(m_mutex);
    return m_totals;
}

void Device::wake() const {
    const std::uint64_t one = 1;
    // The counter only has to become non-zero; a full counter (EAGAIN) is as good.
    [[maybe_unused]] const ssize_t n = ::write(m_wake.get(), &one, sizeof one);
}

void Device::drain_wake() const {
    std::uint64_t count;
    [[maybe_unused]] const ssize_t n = ::read(m_wake.get(), &count, sizeof count);
}

void Device::note(Event event) {
    {
        const std::lock_guard lock(m_mutex);
        m_core->note(std::move(event));
    }
    m_changed.notify_all();
}

bool Device::hung_now() const {
    pollfd line{m_master.get(), 0, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR));
}

void Device::run() {
    // The pieces of a paced line are due to the microsecond; the default timer slack would let
    // every wake-up come up to 50 us late, at each turn of an exchange.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    while (!m_stop) {
        const bool paused = m_paused;
        {
            const std::lock_guard lock(m_mutex);
            if (m_line == Line::up) {
                const std::vector<std::uint8_t> out = m_core->take_output();
                // A device answers the moment it has the input; this thread may have woken
                // later than that.
                if (m_pending.empty() && !out.empty())
                    m_pending_since = m_heard_at.value_or(Clock::now());
                m_pending.insert(m_pending.end(), out.begin(), out.end());
            } else if (m_line != Line::opening) {
                m_core->take_output(); // nobody hears it
            }
            m_heard_at.reset();
            m_reading_paused = paused;
        }
        m_changed.notify_all();
        switch (m_line) {
        case Line::unseen:
            look_at_start();
            break;
        case Line::hung:
            wait_for_open();
            break;
        case Line::opening:
            wait_for_greeting();
            break;
        case Line::up:
            serve(paused);
            break;
        }
    }
}

void Device::look_at_start() {
    if (hung_now())
        m_line = Line::hung;
    else
        opened();
}

void Device::wait_for_open() {
    pollfd wake{m_wake.get(), POLLIN, 0};
    ::poll(&wake, 1, static_cast<int>(hangup_backoff.count()));
    drain_wake();
    if (!hung_now())
        opened();
}

void Device::opened() {
    note({Event::Kind::opened, {}, 0, {}, {}});
    if (!m_greets) {
        m_line = Line::up;
        return;
    }
    m_line = Line::opening;
    m_settle_by = Clock::now() + m_settle;
}

void Device::wait_for_greeting() {
    if (Clock::now() >= m_settle_by) {
        greet();
        return;
    }
    std::array<pollfd, 2> fds{{{m_wake.get(), POLLIN, 0}, {m_master.get(), POLLPRI, 0}}};
    if (poll_until(fds, m_settle_by) < 0)
        return;
    if (fds[0].revents & POLLIN)
        drain_wake();
    const short ready = fds[1].revents;
    bool news = false;
    // A report waits: most likely the discard, read before anything the host wrote after it.
    if (((ready & POLLPRI) && !receive(Clock::now(), news)) ||
        (!(ready & POLLPRI) && (ready & (POLLHUP | POLLERR)))) {
        note({Event::Kind::hangup, {}, 0, {}, {}});
        hang_up();
    }
}

void Device::greet() {
    {
        const std::lock_guard lock(m_mutex);
        m_core->greet();
    }
    m_line = Line::up;
}

void Device::hang_up() {
    m_line = Line::hung;
    m_pending.clear();
    m_on_line = 0;
    m_out_blocked = false;
    m_arriving.clear();
    m_in_left_some = false;
}

std::size_t Device::next_piece() {
    std::size_t most = std::min(m_pending.size(), m_out.piece());
    if (m_split)
        most = std::min<std::size_t>(most, 1 + m_rng() % 16);
    return most;
}

bool Device::send(Clock::time_point now) {
    while (!m_pending.empty()) {
        if (m_on_line == 0) {
            m_on_line = next_piece();
            m_out_due = m_out.carry(m_on_line, m_pending_since);
            if (m_split && m_rng() % 50 == 0)
                m_out.hold(std::chrono::microseconds(m_rng() % 20'001));
        }
        if (m_out_blocked || now < m_out_due)
            return true;
        const ssize_t n = ::write(m_master.get(), m_pending.data(), m_on_line);
        if (n > 0) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + n);
            m_on_line -= static_cast<std::size_t>(n);
            const auto written = Clock::now();
            if (m_pending.empty())
                m_answered = written;
            {
                const std::lock_guard lock(m_mutex);
                m_totals.written += static_cast<std::size_t>(n);
                if (m_pending.empty())
                    m_totals.late += written - m_out_due;
            }
            // The host's side took only part: it is full until the host reads.
            m_out_blocked = m_on_line > 0;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            m_out_blocked = true;
            return true;
        }
        const std::error_code error = last_error();
        if (!is_hangup(error))
            note({Event::Kind::io_error, {}, 0, {}, "write: " + error.message()});
        return false;
    }
    return true;
}

Device::Got Device::read_line(std::size_t most) {
    // In packet mode a read brings a report alone, or data after a zero byte.
    std::array<std::uint8_t, 1 + 4096> buffer;
    std::error_code error;
    const std::size_t n = read_some(
        m_master.get(), std::span(buffer.data(), 1 + std::min(buffer.size() - 1, most)), error);
    if (n == 0) {
        if (error.value() == EAGAIN)
            return Got::nothing;
        if (error && !is_hangup(error))
            note({Event::Kind::io_error, {}, 0, {}, "read: " + error.message()});
        return Got::gone;
    }
    if (buffer[0] != TIOCPKT_DATA)
        return buffer[0] & TIOCPKT_FLUSHREAD ? Got::discarded : Got::status;
    m_arriving.assign(buffer.begin() + 1, buffer.begin() + static_cast<std::ptrdiff_t>(n));
    return m_arriving.empty() ? Got::status : Got::data;
}

bool Device::receive(Clock::time_point now, bool& news) {
    for (;;) {
        if (!m_arriving.empty()) {
            if (now < m_in_due)
                return true;
            {
                const std::lock_guard lock(m_mutex);
                m_core->feed(m_arriving);
            }
            m_changed.notify_all();
            m_arriving.clear();
            m_heard_at = m_in_due;
            // Its answer goes out before anything more is read, as on a line without a rate
            // a host could otherwise keep the device reading for ever.
            news = true;
            return true;
        }
        switch (read_line(m_in.piece())) {
        case Got::nothing:
            m_in_left_some = false;
            return true;
        case Got::gone:
            return false;
        case Got::status:
            continue;
        case Got::discarded:
            // What the device writes from now on reaches the host: this is when it connects.
            greet();
            news = true;
            return true;
        case Got::data:
            break;
        }
        now = Clock::now();
        // Bytes the last read left behind were there then: they follow what the line carries
        // without a gap. Others came after it, at the latest now.
        const Clock::time_point given = m_in_left_some ? m_in_last_read : now;
        {
            const std::lock_guard lock(m_mutex);
            m_totals.taken += m_arriving.size();
            if (!m_in_left_some && m_answered) {
                m_totals.host_turns += now - *m_answered;
                ++m_totals.turns;
                m_answered.reset();
            }
        }
        int left = 0;
        m_in_left_some =
            m_in.baud() > 0 && ::ioctl(m_master.get(), FIONREAD, &left) == 0 && left > 0;
        m_in_last_read = now;
        m_in_due = m_in.carry(m_arriving.size(), given);
    }
}

void Device::serve(bool paused) {
    bool news = false;
    const auto now = Clock::now();
    if (!send(now) || (!paused && !receive(now, news))) {
        note({Event::Kind::hangup, {}, 0, {}, {}});
        hang_up();
        return;
    }
    // What the device made of new input is taken before anything waits.
    if (news)
        return;

    std::optional<Clock::time_point> until;
    const auto soonest = [&until](Clock::time_point t) {
        if (!until || t < *until)
            until = t;
    };
    if (m_on_line > 0 && !m_out_blocked)
        soonest(m_out_due);
    if (!paused && !m_arriving.empty())
        soonest(m_in_due);
    std::array<pollfd, 2> fds{{{m_wake.get(), POLLIN, 0}, {m_master.get(), 0, 0}}};
    if (!paused && m_arriving.empty())
        fds[1].events |= POLLIN | POLLPRI;
    if (m_out_blocked)
        fds[1].events |= POLLOUT;
    if (poll_until(fds, until) < 0) {
        if (errno != EINTR) {
            note({Event::Kind::io_error, {}, 0, {}, "poll: " + last_error().message()});
            hang_up();
        }
        return;
    }
    if (fds[0].revents & POLLIN)
        drain_wake();
    const short ready = fds[1].revents;
    if (ready & POLLOUT)
        m_out_blocked = false;
    // Input still waiting is read first; the read then reports the hang-up.
    if ((ready & (POLLHUP | POLLERR)) && !(ready & (POLLIN | POLLPRI))) {
        note({Event::Kind::hangup, {}, 0, {}, {}});
        hang_up();
    }
}

} // namespace vantle::sim
