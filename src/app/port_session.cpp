// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/port_session.hpp"

#include "app/byte_count.hpp"
#include "app/reason_sentence.hpp"
#include "link/pseudo_terminal.hpp"
#include "link/serial_port.hpp"
#include "protocol/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace vantle {

namespace {

// udev gives a node its group and mode a moment after making it; the folder may say nothing more
// about it, so a node that would not open is tried again after this, once per failure.
constexpr unsigned retry_ms = 1500;

} // namespace

PortSession::PortSession(MainWindow& window) : m_window(window) {
    m_link.set_config({.read_priority = port_read_priority});
    m_link.on_bytes_arrived([this](std::span<const std::uint8_t> bytes) { m_bytes.emit(bytes); });
    m_link.on_port_gone(
        [this](std::error_code error, const std::string& path) { on_port_gone(error, path); });
    m_link.on_port_closed([this](const PortClosed& closed) { on_port_closed(closed); });
}

PortSession::~PortSession() {
    // While this object can still say how the ports closed.
    m_link.close();
    m_link.finish_closing();
}

void PortSession::set_serial_options(const SerialOptions& options) {
    m_serial_options = options;
    m_modem_lines.lower_at_open(options.lower_dtr, options.lower_rts);
}

void PortSession::set_terminal_calls(TerminalCalls& calls) {
    SerialLink::Config config = m_link.config();
    config.terminal_calls = &calls;
    m_link.set_config(config);
}

void PortSession::close_port() {
    if (!m_link.is_open())
        return;
    m_link.close();
    m_modem_lines.port_closed();
    m_closed.emit();
    set_status("No port");
}

void PortSession::close_at_exit() {
    m_window_gone = true;
    // Nothing may open a port again meanwhile: a wait for one that went away ends here.
    stop_waiting();
    close_port();
    // No longer than the close's own time: what the port holds, on the wire, and a moment more.
    const Glib::RefPtr<Glib::MainContext> context = Glib::MainContext::get_default();
    while (m_link.closing())
        context->iteration(true);
}

void PortSession::finish_closing() {
    m_link.finish_closing();
}

void PortSession::on_port_closed(const PortClosed& closed) {
    const std::string count = byte_count(closed.discarded);
    if (m_window_gone) {
        // The window is gone: standard error is the one place left to say it.
        if (closed.discarded > 0)
            std::fprintf(stderr,
                         "vantle-console: %s for %s were not sent: the device had not "
                         "read them\n",
                         count.c_str(), closed.path.c_str());
        if (closed.settings_error)
            std::fprintf(stderr, "vantle-console: %s kept the console's line settings: %s\n",
                         closed.path.c_str(), closed.settings_error.message().c_str());
        return;
    }
    if (closed.discarded > 0)
        m_window.messages().show(
            count + " for " + closed.path + " were not sent",
            "The device had not read them when its port was closed, in the time they take on the "
            "wire and a tenth of a second more, so they were discarded.");
    if (closed.settings_error)
        say_settings_not_restored(closed);
}

void PortSession::select_port(const std::string& path, Listed listed) {
    stop_waiting();
    m_listed = {};
    close_port();
    if (auto error = m_link.open(path, open_options())) {
        if (error == PortError::held_elsewhere) {
            // Not a port that cannot be opened: someone is using it. The console goes on.
            m_window.show_no_port();
            m_window.messages().show(
                path + " is in use by another program",
                "Another program, perhaps another console, has the port and reads from it, so "
                "the console leaves it alone. Close that program, then choose the port again.");
            return;
        }
        errno = error.value();
        std::perror(path.c_str());
        std::exit(255);
    }
    m_listed = std::move(listed);
    note_opened(path);
    set_status(open_status(path));
    if (m_link.rate() != m_serial_options.rate)
        say_other_rate(path);
    m_modem_lines.port_opened();
}

void PortSession::say_other_rate(const std::string& path) {
    const std::string asked = std::to_string(m_serial_options.rate);
    const std::string has = std::to_string(m_link.rate());
    m_window.messages().show(path + " does not take " + asked + " bit/s",
                             "Its driver keeps it at " + has +
                                 " bit/s, as the status line shows, so what the device "
                                 "sends at " +
                                 asked +
                                 " bit/s would come garbled. Start the console with a --baud rate "
                                 "that the port takes.");
}

void PortSession::note_opened(const std::string& path) {
    m_known_links = links_on_the_way(path);
    m_through_link = !m_known_links.empty();
    m_direct_pty = !m_listed.locate && !m_through_link && is_pseudo_terminal(m_link.fd());
}

void PortSession::say_settings_not_restored(const PortClosed& closed) {
    m_window.messages().show(
        "The port " + closed.path + " did not take back its earlier settings",
        reason_sentence(closed.settings_error) + " It keeps the console's line settings (" +
            std::to_string(closed.rate) + " bit/s, 8N1, raw) until something sets it anew.");
}

void PortSession::on_port_gone(std::error_code error, const std::string& path) {
    // The link has closed the port already; what depended on it ends too.
    m_modem_lines.port_closed();
    Gone gone{error, path, {}};
    m_gone.emit(gone);
    if (m_direct_pty) {
        say_pty_gone(gone);
        return;
    }
    if (m_listed.locate) {
        wait_for_listed(gone);
        return;
    }
    set_status(path + " stopped working (" + error.message() + ") · waiting for it to come back");
    // One bar, replaced each time: a device that resets every minute piles nothing up.
    m_window.messages().show(
        "The port " + path + " has stopped working",
        reason_sentence(error) + " " + gone.also_ended +
            "The console opens it again as soon as it is back. Choose \"none\" or another port "
            "to stop waiting.");
    m_waiting_path = path;
    // A link that is still there now is not one made again later.
    const std::vector<LinkIdentity> links = links_on_the_way(path);
    m_known_links.insert(m_known_links.end(), links.begin(), links.end());
    m_port_watch.start(path, [this] { try_reconnect(); });
    // A node that is still there (a line that hung up) gets its own tries.
    struct stat st {};
    if (!m_through_link && ::stat(path.c_str(), &st) == 0)
        retry_later();
}

void PortSession::say_pty_gone(const Gone& gone) {
    m_window.show_no_port();
    set_status(gone.path + " stopped working (" + gone.error.message() +
               ") · a pseudo-terminal is not waited for");
    m_window.messages().show(
        "The port " + gone.path + " has stopped working",
        reason_sentence(gone.error) + " " + gone.also_ended +
            "It is a pseudo-terminal whose other end has closed: it never comes back, and its "
            "number goes to the next terminal that is opened, so the console does not wait for "
            "it. Start the program behind it again and choose its new terminal, or give the "
            "console a link to it (socat's link=), which is waited for.");
}

void PortSession::wait_for_listed(const Gone& gone) {
    m_waiting_path = gone.path; // first: whoever hears of the status sees the waiting
    set_status(gone.path + " stopped working (" + gone.error.message() + ") · waiting for " +
               m_listed.name);
    m_window.messages().show(
        "The port " + gone.path + " has stopped working",
        reason_sentence(gone.error) + " " + gone.also_ended + "The console opens " + m_listed.name +
            " again as soon as it is back, under whatever name the system gives it, and no "
            "other adapter in its place. Choose \"none\" or another port to stop waiting.");
    // Still present (a line that hung up): it gets its own tries.
    if (!m_listed.locate().empty())
        retry_later();
}

void PortSession::listed_port_may_be_back() {
    if (waiting_for_listed())
        try_reconnect();
}

bool PortSession::may_be_back(const std::string& path) const {
    if (m_through_link && !made_afresh(m_known_links, links_on_the_way(path)))
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void PortSession::retry_later() {
    if (!m_retry.connected())
        m_retry = Glib::signal_timeout().connect(
            [this] {
                try_reconnect();
                return false;
            },
            retry_ms);
}

void PortSession::try_reconnect() {
    if (m_waiting_path.empty())
        return;
    m_retry.disconnect();
    // A listed port is wherever the list finds it now; any other, where it was.
    const std::string path = m_listed.locate ? m_listed.locate() : m_waiting_path;
    if (path.empty() || (!m_listed.locate && !may_be_back(path)))
        return; // not back yet; its folders, or the list, say when it may be
    // What the device said before the open is its boot text, not old news: it is kept.
    PortOptions options = open_options();
    options.discard_input = false;
    if (auto error = m_link.open(path, options)) {
        if (error == std::errc::no_such_file_or_directory)
            return; // gone again, or its link leads nowhere yet: the folders will tell
        set_status(path + " is back but cannot be opened yet (" + error.message() +
                   ") · waiting for it");
        retry_later();
        return;
    }
    stop_waiting();
    note_opened(path);
    say_reconnected(path);
    m_modem_lines.port_opened();
}

void PortSession::say_reconnected(const std::string& path) {
    const std::string said = "Reconnected to " + path + " at " +
                             Glib::DateTime::create_now_local().format("%H:%M:%S").raw();
    set_status(said);
    // In place of the message that the port had stopped working, or whatever came since.
    m_window.messages().inform(said);
    m_reconnected_note = Glib::signal_timeout().connect(
        [this, path] {
            set_status(open_status(path));
            return false;
        },
        reconnected_note_ms);
}

void PortSession::stop_waiting() {
    if (m_waiting_path.empty())
        return;
    m_waiting_path.clear();
    m_port_watch.stop();
    m_retry.disconnect();
    set_status("No port");
}

void PortSession::on_none_chosen() {
    stop_waiting();
}

std::error_code PortSession::send_to_port(std::span<const std::uint8_t> bytes) {
    return m_link.send(bytes);
}

std::error_code PortSession::send_typed(std::span<const std::uint8_t> bytes) {
    const std::error_code error = send_to_port(bytes);
    if (!error)
        m_sent.emit(bytes);
    return error;
}

std::error_code PortSession::send_command_line(std::string_view text) {
    if (text.size() > max_command_text)
        return std::make_error_code(std::errc::message_size);
    const std::vector<std::uint8_t> frame = command_line_frame(text);
    if (const std::error_code error = send_to_port(frame))
        return error;
    // What the user typed, and the line's end; the checksum is the wire's business.
    m_sent.emit(std::span(frame).first(text.size() + 1));
    return {};
}

std::string PortSession::why_not_sent(std::error_code error) const {
    if (error == std::errc::no_buffer_space)
        return "The device has not read what was sent before it: " +
               std::to_string(m_link.config().max_queued >> 20) +
               " MiB wait for it. It may have stopped reading.";
    return reason_sentence(error);
}

std::string PortSession::open_status(const std::string& path) const {
    return path + " · " + line_summary_at(m_link.rate());
}

void PortSession::set_status(std::string text) {
    m_reconnected_note.disconnect();
    m_port_status = std::move(text);
    m_status_changed.emit();
}

} // namespace vantle
