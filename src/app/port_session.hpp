// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The port the user chose: the open link, and the waiting for a port that stopped working until
// it is back or another choice is made. What the device's bytes mean is not decided here: they
// are reported, as are the port's closing and its going, and whoever listens ends what depended
// on the port. It keeps the port's part of the status line.
//
// Only a port that can come back as the same device is waited for. A pseudo-terminal named
// directly never does: once its other end closes, its number goes to the next terminal window or
// login, which is someone else's. A port reached through a link (socat's link=, /dev/vantle,
// /dev/serial/by-id/…) comes back when whoever made the link makes it again; the node it led to
// showing up again is not enough. A plain node elsewhere (/dev/ttyUSB0) is opened again as soon
// as it is back.

#include "app/modem_lines.hpp"
#include "app/serial_options.hpp"
#include "link/port_watch.hpp"
#include "link/serial_link.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantle {

// Reads of the port come after GTK's input events, resizing and drawing, so a flood from the
// device can never freeze the window, but before the text view's background layout of lines
// that are not on the screen: that layout catches up once the device is quiet, instead of
// holding up the reading.
inline constexpr int port_read_priority = GDK_PRIORITY_REDRAW + 2;

class PortSession {
public:
    // The port stopped working. Listeners end what depended on it and may add a sentence for
    // the message that says so.
    struct Gone {
        std::error_code error;
        std::string path;
        std::string also_ended;
    };

    explicit PortSession(MainWindow& window);
    // Closes the open port, and those still closing, at once.
    ~PortSession();
    // The link's watches point at this object.
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    // A port chosen from the list of ports present, which is waited for by what it is: `locate`
    // says where it is now (its node), or nothing while it is away; `name` is what the status
    // line says the console waits for.
    struct Listed {
        std::string name;
        std::function<std::string()> locate;
    };

    // A port button: closes the open port (settings given back first), opens `path` and watches
    // it. A port that cannot be opened ends the program with perror(path) and status 255.
    void select_port(const std::string& path, Listed listed = {});
    // The ports present changed: a listed port waited for may be back, under any node.
    void listed_port_may_be_back();
    bool waiting_for_listed() const { return !m_waiting_path.empty() && m_listed.locate; }
    // "none" was chosen: the waiting ends; a port that is open stays open.
    void on_none_chosen();
    // Stops watching the open port and closes it: it gets what it holds for the wire the time
    // that takes, then its settings back (port_closing.hpp). A port that does not take its
    // settings back, or whose device had not read what was sent to it, is said in a message.
    void close_port();
    // The window is gone: closes the port as close_port() does, waiting on the main loop for what
    // it holds, at most as long as its close takes. What there is to say goes to standard error.
    void close_at_exit();
    // Closes at once the ports still closing, what they hold discarded: for a console told to end
    // while it closes.
    void finish_closing();

    // Queues bytes for the port and sends what it takes now; the rest follows as the port drains.
    // Fails when no port is open, when too much already waits (the port stays open), or when the
    // port is gone (it has then been closed and reported).
    std::error_code send_to_port(std::span<const std::uint8_t> bytes);
    // As send_to_port, for what the user typed (keys, lines of text): once queued, the bytes
    // are told to signal_sent().
    std::error_code send_typed(std::span<const std::uint8_t> bytes);
    // Frames `text` as a command line and sends it. Refuses, without sending, a text over the
    // device's limit or when no port is open. Once it is queued, its text and LF, without the
    // checksum, are told to signal_sent().
    std::error_code send_command_line(std::string_view text);
    // Why bytes were not sent, as the sentence of a message: a device that has stopped reading,
    // or the system's reason.
    std::string why_not_sent(std::error_code error) const;

    // The rate of every port opened from now on, and the lines to lower after each open.
    void set_serial_options(const SerialOptions& options);
    const SerialOptions& serial_options() const { return m_serial_options; }
    // DTR, RTS and the break of the open port.
    ModemLines& modem_lines() { return m_modem_lines; }
    // For a test: a port with modem lines where the system has a pseudo-terminal.
    void set_terminal_calls(TerminalCalls& calls);

    bool is_open() const { return m_link.is_open(); }
    const SerialLink& link() const { return m_link; }
    // What the status line says of the port.
    const std::string& status_text() const { return m_port_status; }
    // The port that stopped working and is waited for; empty when not waiting.
    const std::string& waiting_path() const { return m_waiting_path; }
    const PortWatch& port_watch() const { return m_port_watch; }
    bool retry_pending() const { return m_retry.connected(); }
    // "Reconnected to …" reads as the port's line again after this; the time stays in a message.
    static constexpr unsigned reconnected_note_ms = 5000;
    bool reconnected_note_pending() const { return m_reconnected_note.connected(); }

    // Bytes from the device, in order, in batches of whatever has come.
    sigc::signal<void(std::span<const std::uint8_t>)>& signal_bytes() { return m_bytes; }
    // What the user sent, as it is to be shown among the device's text: command lines, lines of
    // text, keys. A transfer's blocks are not among them.
    sigc::signal<void(std::span<const std::uint8_t>)>& signal_sent() { return m_sent; }
    // The port has been closed by the program.
    sigc::signal<void()>& signal_closed() { return m_closed; }
    // The port stopped working and has been closed; the message comes after the listeners.
    sigc::signal<void(Gone&)>& signal_gone() { return m_gone; }
    sigc::signal<void()>& signal_status_changed() { return m_status_changed; }

private:
    // Says it once, and waits for the port to come back, its button still chosen; a
    // pseudo-terminal named directly is not waited for.
    void on_port_gone(std::error_code error, const std::string& path);
    // Notes what the port opened at `path` is, for when it goes.
    void note_opened(const std::string& path);
    // A pseudo-terminal's other end has closed: the chooser goes back to "none".
    void say_pty_gone(const Gone& gone);
    // A listed port went: it is waited for by what it is, not by its node.
    void wait_for_listed(const Gone& gone);
    // Whether what `path` leads to now may be the port that went away.
    bool may_be_back(const std::string& path) const;
    // While waiting: opens the port again if its node is back, as its button would, and says so;
    // a node that is back but cannot be opened yet is tried again on its next change and in a
    // while.
    void try_reconnect();
    void retry_later();
    void stop_waiting();
    void set_status(std::string text);
    // The status line of an open port: its path and its line settings.
    std::string open_status(const std::string& path) const;
    // Says that the port is back, for a while in the status line and in a message.
    void say_reconnected(const std::string& path);
    void say_settings_not_restored(const PortClosed& closed);
    void on_port_closed(const PortClosed& closed);
    // The port opened at `path` took another rate than the one asked.
    void say_other_rate(const std::string& path);
    PortOptions open_options() const { return {.rate = m_serial_options.rate}; }

    MainWindow& m_window;
    sigc::signal<void(std::span<const std::uint8_t>)> m_bytes;
    sigc::signal<void(std::span<const std::uint8_t>)> m_sent;
    sigc::signal<void()> m_closed;
    sigc::signal<void(Gone&)> m_gone;
    sigc::signal<void()> m_status_changed;

    SerialLink m_link;
    SerialOptions m_serial_options;
    ModemLines m_modem_lines{m_window, m_link}; // after the link, which it refers to
    std::string m_port_status = "No port";
    std::string m_waiting_path;
    // Of the port open or waited for: the links seen on the way to it, whether its path was a
    // link when it opened, and whether it was a pseudo-terminal named directly.
    std::vector<LinkIdentity> m_known_links;
    bool m_through_link = false;
    bool m_direct_pty = false;
    Listed m_listed; // of the port open or waited for, when it was chosen from the list
    PortWatch m_port_watch;
    ScopedConnection m_retry; // a node that is back but would not open yet is tried again
    ScopedConnection m_reconnected_note;
    bool m_window_gone = false; // what there is to say goes to standard error
};

} // namespace vantle
