// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_closing.hpp"

#include "link/baud_rate.hpp"
#include "link/serial_port.hpp"

#include <glib.h>
#include <sys/stat.h>

namespace vantle {

// Waits on a main loop timer for a port's output to drain, then closes it through finish(), which
// the timer, the destructor and a caller share. The open descriptor is the state: once it is gone,
// done() holds and finish() does nothing. With nothing held, `closed` runs before the constructor
// returns.
PortClosing::PortClosing(Port port, TerminalCalls& calls, Closed closed)
    : m_port(std::move(port)), m_calls(&calls), m_closed(std::move(closed)) {
    struct stat st {};
    if (::fstat(m_port.fd.get(), &st) == 0 && S_ISCHR(st.st_mode))
        m_device = st.st_rdev;
    const std::size_t bytes = held();
    if (bytes == 0) {
        finish();
        return;
    }
    m_deadline = std::chrono::steady_clock::now() + wire_time(bytes, m_port.rate) + unsent_grace;
    m_timer = g_timeout_add(static_cast<guint>(poll.count()), &PortClosing::on_poll, this);
}

PortClosing::~PortClosing() {
    finish();
}

std::size_t PortClosing::held() const {
    int bytes = 0;
    if (m_calls->unsent_output(m_port.fd.get(), bytes) || bytes < 0)
        return 0;
    return static_cast<std::size_t>(bytes);
}

int PortClosing::on_poll(void* self) {
    auto* closing = static_cast<PortClosing*>(self);
    if (closing->held() > 0 && std::chrono::steady_clock::now() < closing->m_deadline)
        return G_SOURCE_CONTINUE;
    closing->m_timer = 0; // removed by returning so
    closing->finish();    // may delete it: nothing of it is touched after
    return G_SOURCE_REMOVE;
}

void PortClosing::finish() {
    if (done())
        return;
    // A timer left running would call on_poll() with a deleted object.
    if (m_timer != 0)
        g_source_remove(std::exchange(m_timer, 0u));
    const int fd = m_port.fd.get();
    PortClosed report{m_port.path, m_port.rate, m_port.dropped, {}};
    // Read before the discard empties it, and counted only when the discard gives no error: 10
    // bytes dropped by the caller and 20 held report 30.
    if (const std::size_t bytes = held(); bytes > 0 && !m_calls->discard_output(fd))
        report.discarded += bytes;
    report.settings_error = restore_port_settings(fd, m_port.saved_settings, *m_calls);
    // Restoring the settings needs the descriptor, so that goes first. Closed before the handler
    // runs, the port is done() if the handler deletes this object.
    m_port.fd.reset();
    // Last, from a copy: the handler may delete this object.
    if (Closed closed = std::move(m_closed))
        closed(report);
}

} // namespace vantle
