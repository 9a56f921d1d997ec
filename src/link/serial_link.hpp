// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The open serial port as one object: its descriptor, the settings it had before we touched it
// (given back when it closes, also from the destructor), its watches in the GLib main loop, the
// batching of reads and the queue of what the port has not taken yet.
//
// It reports three things and decides nothing about them: bytes arrived (every byte, in order, in
// batches of whatever has come), the port is gone, with the error, and a port the caller closed
// is closed, with what it had not sent (port_closing.hpp: a close never waits in close(2)). A write
// that fails for any other reason than a full line closes the port and reports it gone once,
// wherever the write came from; a full queue refuses the bytes and leaves the port as it is.
//
// The watches are sources on GLib's default main context (the one GTK runs); the link never runs
// the loop itself, so everything it reports happens on the thread that runs it.

#include "link/output_queue.hpp"
#include "link/port_closing.hpp"
#include "link/serial_port.hpp"
#include "link/terminal_calls.hpp"
#include "link/unique_fd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <termios.h>

namespace vantle {

class SerialLink {
public:
    struct Config {
        // Of the input watch: lower than drawing keeps a window alive under a flood.
        int read_priority = 0;
        // The most one "bytes arrived" carries: what has come beyond it waits for the next turn.
        std::size_t batch_limit = 256 * 1024;
        // Past this much unsent output the device has plainly stopped reading.
        std::size_t max_queued = 1 << 20;
        // Every call on the port's line goes through these; a test may give its own.
        TerminalCalls* terminal_calls = &system_terminal_calls();
    };
    using BytesArrived = std::function<void(std::span<const std::uint8_t>)>;
    // With the reason, and the path of the port that was open.
    using PortGone = std::function<void(std::error_code, const std::string&)>;
    using PortClosedHandler = PortClosing::Closed;

    SerialLink() = default;
    explicit SerialLink(Config config) : m_config(config) {}
    ~SerialLink();
    // The main loop's sources point at this object.
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    void set_config(Config config) { m_config = config; }
    const Config& config() const { return m_config; }
    // Called from the main loop; either may close the link.
    void on_bytes_arrived(BytesArrived handler) { m_bytes_arrived = std::move(handler); }
    void on_port_gone(PortGone handler) { m_port_gone = std::move(handler); }
    // Called once a port that close() began to close is closed: at once from close() when it
    // held nothing for the wire, later from the main loop otherwise. Not for a port gone.
    void on_port_closed(PortClosedHandler handler) { m_port_closed = std::move(handler); }

    // Closes the port that is open (see close()), then opens `path` with the device's line
    // settings (open_port, with `options`) and watches it. A port that is still closing there is
    // closed first, at once. On failure nothing is open and the open's reason is returned.
    std::error_code open(const std::string& path, const PortOptions& options = {});
    // Stops watching, drops what is still queued, and hands the port to a PortClosing, which gives
    // it its saved settings back and closes it once what the kernel holds has gone out or had its
    // time. Nothing when none is open.
    void close();
    // Every port still closing is closed now, what it holds discarded.
    void finish_closing();
    // Whether a port is still closing.
    bool closing() const;

    bool is_open() const { return static_cast<bool>(m_fd); }
    // The rate the open port has, in bits per second (PortOptions' rate, as its driver took it).
    unsigned rate() const { return m_rate; }
    const std::string& path() const { return m_path; }
    int fd() const { return m_fd.get(); }
    // None when the port's settings could not be read at the open: nothing is given back then.
    const std::optional<termios>& saved_settings() const { return m_saved; }
    const termios& port_settings() const { return m_settings; }

    // Queues `bytes` behind what waits and writes what the port takes now; the rest follows as it
    // drains. Fails with not_connected when no port is open, with no_buffer_space (nothing
    // queued) when the queue would grow past max_queued, and with the write's error when the port
    // is gone, which has then been closed and reported.
    std::error_code send(std::span<const std::uint8_t> bytes);
    std::size_t queued() const { return m_queue.size(); }
    const OutputQueue& queue() const { return m_queue; }

    bool watching_input() const { return m_input_source != 0; }
    bool watching_output() const { return m_output_source != 0; }

    // The modem lines as the port has them now (TIOCM_DTR, TIOCM_RTS, …). A port without any,
    // such as a pseudo-terminal, refuses (ENOTTY), as does a link with no port (not_connected).
    std::error_code modem_lines(int& lines) const;
    // Raises or lowers `lines`, and only those.
    std::error_code set_modem_lines(int lines, bool raised);
    // A break on the line from start_break() to end_break(). Bytes would be lost on the wire
    // during it, so what is sent meanwhile is held in the queue and goes out after its end,
    // which can therefore fail as send() does. close() ends a break that is still on.
    std::error_code start_break();
    std::error_code end_break();
    bool in_break() const { return m_in_break; }
    // The kernel starts a break only once what it holds for the wire has gone out, and waits
    // for that inside start_break(). A caller that must not wait holds the output, waits until
    // unsent() is 0, then starts the break; end_break() lets the output go again, and
    // release_output() does when no break came.
    void hold_output();
    std::error_code release_output();
    bool output_held() const { return m_output_held; }
    std::error_code unsent(int& bytes) const;
    // Throws away what the kernel holds for the wire (TCOFLUSH): for a break whose bytes ahead of
    // it had their time. `discarded` says how many went.
    std::error_code discard_unsent(int& discarded);

private:
    // Writes what the port takes now and watches it for the rest; nothing while it is held.
    std::error_code drain();
    bool read_batch();
    // Reads what the port has onto the end of the batch, as much as its room takes.
    std::size_t read_more(std::error_code& error);
    // Writes what the port takes now; a failure closes the port and reports it.
    std::error_code write_queued();
    void gone(std::error_code error);
    void stop_watching();
    // Hands the open port to a PortClosing, which `closed` hears from; none when none is open.
    PortClosing* hand_over(PortClosing::Closed closed);
    void forget_closed();

    Config m_config;
    BytesArrived m_bytes_arrived;
    PortGone m_port_gone;
    PortClosedHandler m_port_closed;

    unique_fd m_fd;
    std::string m_path;
    std::optional<termios> m_saved;
    termios m_settings{};
    unsigned m_rate = default_rate;
    unsigned m_input_source = 0;
    unsigned m_output_source = 0;
    bool m_in_break = false;
    bool m_output_held = false; // for a break: nothing more is written
    // Counts opens and closes, so a watch can tell that its handler closed the port under it.
    unsigned m_generation = 0;
    OutputQueue m_queue;
    // Reused for the bytes of one readable event, up to the batch limit.
    std::unique_ptr<std::uint8_t[]> m_batch;
    std::size_t m_batch_room = 0;
    std::size_t m_batch_size = 0;
    std::list<std::unique_ptr<PortClosing>> m_closing; // and those closed, until the next close
};

} // namespace vantle
