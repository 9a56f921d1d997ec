// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/modem_lines.hpp"

#include "app/byte_count.hpp"
#include "app/reason_sentence.hpp"
#include "link/baud_rate.hpp"

#include <sys/ioctl.h>

namespace vantle {

namespace {

constexpr unsigned break_ms = 250;
// How often a break that waits for the bytes ahead of it looks again.
constexpr unsigned unsent_poll_ms = 10;

const char* const no_port = "No port is open";

// What the system answers a pseudo-terminal's modem line calls.
bool has_no_modem_lines(std::error_code error) {
    return error == std::errc::inappropriate_io_control_operation ||
           error == std::errc::invalid_argument;
}

const char* const pseudo_terminal_note =
    "a pseudo-terminal, such as socat makes for a device on another machine, has none";

} // namespace

ModemLines::ModemLines(MainWindow& window, SerialLink& link) : m_window(window), m_link(link) {
    m_state.unavailable = no_port;
    show();
}

void ModemLines::lower_at_open(bool dtr, bool rts) {
    m_lower_at_open = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
}

void ModemLines::port_opened() {
    if (m_lower_at_open != 0) {
        // Both in one call, so that one message says it when the port has no such lines.
        if (auto error = m_link.set_modem_lines(m_lower_at_open, false)) {
            const bool both = m_lower_at_open == (TIOCM_DTR | TIOCM_RTS);
            const bool dtr = (m_lower_at_open & TIOCM_DTR) != 0;
            const std::string names = both ? "DTR and RTS" : dtr ? "DTR" : "RTS";
            const std::string options = both  ? "--dtr off and --rts off act"
                                        : dtr ? "--dtr off acts"
                                              : "--rts off acts";
            m_window.messages().show(
                names + " could not be lowered on " + m_link.path(),
                has_no_modem_lines(error)
                    ? "The port has no modem lines: " + std::string(pseudo_terminal_note) + ". " +
                          reason_sentence(error) + " " + options + " on serial ports only."
                    : reason_sentence(error) + " " + names + (both ? " stay" : " stays") +
                          " raised, as Linux left " + (both ? "them" : "it") +
                          " when it opened the port.");
        }
    }
    read_lines();
    show();
}

void ModemLines::port_closed() {
    m_break_timer.disconnect();
    m_state = {};
    m_state.unavailable = no_port;
    show();
}

void ModemLines::read_lines() {
    int lines = 0;
    if (auto error = m_link.modem_lines(lines)) {
        m_state = {};
        m_state.unavailable = has_no_modem_lines(error)
                                  ? m_link.path() + " has no modem lines (" + error.message() +
                                        "): " + pseudo_terminal_note +
                                        ", and takes no break either."
                                  : "The modem lines of " + m_link.path() + " could not be read (" +
                                        error.message() + ").";
        return;
    }
    m_state.available = true;
    m_state.unavailable.clear();
    take_lines(lines);
}

void ModemLines::take_lines(int lines) {
    m_state.dtr = (lines & TIOCM_DTR) != 0;
    m_state.rts = (lines & TIOCM_RTS) != 0;
}

void ModemLines::set_dtr(bool raised) {
    set_line(TIOCM_DTR, "DTR", raised);
}

void ModemLines::set_rts(bool raised) {
    set_line(TIOCM_RTS, "RTS", raised);
}

void ModemLines::set_line(int line, const char* name, bool raised) {
    if (!m_state.available)
        return;
    if (auto error = m_link.set_modem_lines(line, raised)) {
        m_window.messages().show(std::string(name) + " of " + m_link.path() + " could not be " +
                                     (raised ? "raised" : "lowered"),
                                 reason_sentence(error) + " The line is as it was.");
        return;
    }
    // As the port has them now; one that cannot tell has what was asked.
    (line == TIOCM_DTR ? m_state.dtr : m_state.rts) = raised;
    if (int lines = 0; !m_link.modem_lines(lines))
        take_lines(lines);
    show();
}

void ModemLines::send_break() {
    if (!m_state.available || m_state.breaking)
        return;
    m_state.breaking = true;
    show();
    // The kernel sends what it holds before a break, and would wait for it in the break's own
    // call, with the window stopped: it is waited for here, with nothing more added meanwhile,
    // for as long as it takes on the wire and a moment more.
    m_link.hold_output();
    int bytes = 0;
    if (m_link.unsent(bytes) || bytes < 0)
        bytes = 0;
    m_break_deadline = std::chrono::steady_clock::now() +
                       wire_time(static_cast<std::size_t>(bytes), m_link.rate()) + unsent_grace;
    if (!break_when_sent())
        return;
    m_break_timer =
        Glib::signal_timeout().connect([this] { return break_when_sent(); }, unsent_poll_ms);
}

bool ModemLines::break_when_sent() {
    // A port that cannot tell is not waited for; a device that has not read what was ahead of
    // the break in its time has stopped reading.
    int discarded = 0;
    if (int bytes = 0; !m_link.unsent(bytes) && bytes > 0) {
        if (std::chrono::steady_clock::now() < m_break_deadline)
            return true;
        m_link.discard_unsent(discarded);
    }
    if (discarded > 0)
        m_window.messages().show(
            byte_count(static_cast<std::size_t>(discarded)) + " ahead of the break on " +
                m_link.path() + " were not sent",
            "The device had not read them in the time they take on the wire and a tenth of a "
            "second more, so they were discarded, and the break went out.");
    if (auto error = m_link.start_break()) {
        m_state.breaking = false;
        show();
        m_window.messages().show("A break could not be sent on " + m_link.path(),
                                 reason_sentence(error));
        m_link.release_output();
        return false;
    }
    m_break_timer = Glib::signal_timeout().connect(
        [this] {
            end_break();
            return false;
        },
        break_ms);
    return false;
}

void ModemLines::end_break() {
    m_state.breaking = false;
    show();
    // Last: the output held back goes out here, and a port that fails it is reported gone and
    // this object cleared.
    if (auto error = m_link.end_break(); error && m_link.is_open())
        m_window.messages().show("The break on " + m_link.path() + " could not be ended",
                                 reason_sentence(error) +
                                     " Choose the port again to set its line afresh.");
}

void ModemLines::show() {
    std::string off;
    if (m_state.available) {
        if (!m_state.dtr)
            off = "DTR off";
        if (!m_state.rts)
            off += (off.empty() ? "" : " · ") + std::string("RTS off");
    }
    m_window.status().set_note("line", off);
    m_window.show_line(m_state);
}

} // namespace vantle
