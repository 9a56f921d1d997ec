// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_link.hpp"

#include "link/fd_io.hpp"

#include <algorithm>
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>

namespace vantle {

namespace {

// More than a driver holds at once (a pty hands out a few KiB a read): each read takes all there
// is.
constexpr std::size_t read_chunk = 64 * 1024;

void remove_source(unsigned& id) {
    if (id != 0)
        g_source_remove(std::exchange(id, 0u));
}

} // namespace

SerialLink::~SerialLink() {
    // Nobody is left to hear how the ports closed.
    m_port_closed = nullptr;
    close();
    finish_closing();
}

std::error_code SerialLink::open(const std::string& path, const PortOptions& options) {
    close();
    // A port still closing at the same node holds its lock: it is closed first.
    struct stat st {};
    const bool node = ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    for (const auto& closing : m_closing)
        if (closing->path() == path || (node && closing->is_device(st.st_rdev)))
            closing->finish();
    forget_closed();
    std::error_code error;
    OpenedPort opened = open_port(path, error, options, *m_config.terminal_calls);
    if (error)
        return error;
    ++m_generation;
    m_fd = std::move(opened.fd);
    m_path = path;
    m_saved = std::move(opened.saved_settings);
    m_settings = opened.port_settings;
    m_rate = opened.rate;
    // A watch that only asked for input would fire without end on a port that has hung up.
    m_input_source = g_unix_fd_add_full(
        m_config.read_priority, m_fd.get(),
        static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer self) -> gboolean {
            return static_cast<SerialLink*>(self)->read_batch();
        },
        this, nullptr);
    return {};
}

void SerialLink::close() {
    hand_over([this](const PortClosed& closed) {
        if (m_port_closed)
            m_port_closed(closed);
    });
}

PortClosing* SerialLink::hand_over(PortClosing::Closed closed) {
    if (!m_fd)
        return nullptr;
    ++m_generation;
    stop_watching();
    const std::size_t dropped = m_queue.size();
    m_queue.clear();
    // A break left on would hold the line down for whoever has the port next.
    if (std::exchange(m_in_break, false))
        m_config.terminal_calls->end_break(m_fd.get());
    m_output_held = false;
    forget_closed();
    PortClosing::Port port{std::move(m_fd), std::move(m_path), std::move(m_saved), m_rate, dropped};
    m_path.clear();
    m_saved.reset();
    m_closing.push_back(std::make_unique<PortClosing>(std::move(port), *m_config.terminal_calls,
                                                      std::move(closed)));
    return m_closing.back().get();
}

void SerialLink::finish_closing() {
    for (const auto& closing : m_closing)
        closing->finish();
    forget_closed();
}

bool SerialLink::closing() const {
    for (const auto& closing : m_closing)
        if (!closing->done())
            return true;
    return false;
}

void SerialLink::forget_closed() {
    m_closing.remove_if(
        [](const std::unique_ptr<PortClosing>& closing) { return closing->done(); });
}

void SerialLink::stop_watching() {
    remove_source(m_input_source);
    remove_source(m_output_source);
}

void SerialLink::gone(std::error_code error) {
    if (!m_fd)
        return;
    const std::string path = m_path;
    // Closed at once: nothing goes out of a port that is gone, and nothing is said of it but
    // that it is gone.
    hand_over(nullptr)->finish();
    if (m_port_gone)
        m_port_gone(error, path);
}

bool SerialLink::read_batch() {
    const unsigned generation = m_generation;
    // The batch is read into where it is handed on from: no copy of the bytes on the way.
    if (const std::size_t room = std::max<std::size_t>(m_config.batch_limit, 1);
        m_batch_room < room) {
        m_batch = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        m_batch_room = room;
    }
    m_batch_size = 0;
    std::error_code error;
    const std::size_t n = read_more(error);
    if (error == std::errc::resource_unavailable_try_again)
        return true;
    if (error || n == 0) {
        // A tty that has hung up reads 0 or fails with EIO; either way the port is gone, and
        // watching it further would only spin.
        m_input_source = 0; // removed by returning false
        gone(error ? error : std::make_error_code(std::errc::io_error));
        return false;
    }
    // Take what else has already arrived too, so a flood is handed on in a few large gulps per
    // frame rather than one small read per turn of the main loop. A read that finds nothing
    // (EAGAIN) ends it, with no poll before each; any other failure, the next turn sees again and
    // handles.
    while (m_batch_size < m_config.batch_limit && read_more(error) > 0)
        continue;
    if (m_bytes_arrived)
        m_bytes_arrived({m_batch.get(), m_batch_size});
    // The handler may have closed the port, and even opened another: then this watch is gone.
    return generation == m_generation;
}

std::size_t SerialLink::read_more(std::error_code& error) {
    const std::size_t want = std::min(read_chunk, m_batch_room - m_batch_size);
    const std::size_t n = read_some(m_fd.get(), {m_batch.get() + m_batch_size, want}, error);
    m_batch_size += n;
    return n;
}

std::error_code SerialLink::send(std::span<const std::uint8_t> bytes) {
    if (!m_fd)
        return std::make_error_code(std::errc::not_connected);
    if (m_queue.size() + bytes.size() > m_config.max_queued)
        return std::make_error_code(std::errc::no_buffer_space);
    m_queue.push(bytes);
    return drain();
}

std::error_code SerialLink::drain() {
    if (m_output_held)
        return {};
    if (auto error = write_queued())
        return error; // the port is closed and reported gone; the caller learns why too
    if (!m_queue.empty() && m_output_source == 0) {
        m_output_source = g_unix_fd_add_full(
            G_PRIORITY_DEFAULT, m_fd.get(),
            static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition, gpointer self) -> gboolean {
                auto* link = static_cast<SerialLink*>(self);
                const unsigned generation = link->m_generation;
                const bool more = !link->write_queued() && !link->m_queue.empty();
                if (generation != link->m_generation)
                    return false; // closed: the source is already gone
                if (!more)
                    link->m_output_source = 0;
                return more;
            },
            this, nullptr);
    }
    return {};
}

std::error_code SerialLink::write_queued() {
    const std::error_code error = m_queue.flush(m_fd.get());
    if (error)
        gone(error);
    return error;
}

std::error_code SerialLink::modem_lines(int& lines) const {
    if (!m_fd)
        return std::make_error_code(std::errc::not_connected);
    return m_config.terminal_calls->get_modem_lines(m_fd.get(), lines);
}

std::error_code SerialLink::set_modem_lines(int lines, bool raised) {
    if (!m_fd)
        return std::make_error_code(std::errc::not_connected);
    TerminalCalls& calls = *m_config.terminal_calls;
    return raised ? calls.raise_modem_lines(m_fd.get(), lines)
                  : calls.lower_modem_lines(m_fd.get(), lines);
}

std::error_code SerialLink::start_break() {
    if (!m_fd)
        return std::make_error_code(std::errc::not_connected);
    if (m_in_break)
        return {};
    if (auto error = m_config.terminal_calls->start_break(m_fd.get()))
        return error;
    m_in_break = true;
    hold_output();
    return {};
}

std::error_code SerialLink::end_break() {
    if (!m_fd || !m_in_break)
        return release_output();
    m_in_break = false;
    const std::error_code ended = m_config.terminal_calls->end_break(m_fd.get());
    // Held back no longer even so: a port that cannot end a break fails its writes too, and
    // is then reported gone.
    if (auto error = release_output())
        return error;
    return ended;
}

void SerialLink::hold_output() {
    if (!m_fd)
        return;
    m_output_held = true;
    remove_source(m_output_source);
}

std::error_code SerialLink::release_output() {
    if (!std::exchange(m_output_held, false))
        return {};
    return drain();
}

std::error_code SerialLink::discard_unsent(int& discarded) {
    discarded = 0;
    if (!m_fd)
        return std::make_error_code(std::errc::not_connected);
    TerminalCalls& calls = *m_config.terminal_calls;
    if (calls.unsent_output(m_fd.get(), discarded) || discarded < 0)
        discarded = 0;
    if (auto error = calls.discard_output(m_fd.get())) {
        discarded = 0;
        return error;
    }
    return {};
}

std::error_code SerialLink::unsent(int& bytes) const {
    if (!m_fd)
        return std::make_error_code(std::errc::not_connected);
    return m_config.terminal_calls->unsent_output(m_fd.get(), bytes);
}

} // namespace vantle
