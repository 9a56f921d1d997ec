// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A port on its way to being closed. close(2) of a serial port waits, inside the call, for what
// the kernel still holds for the wire to go out, for up to the port's closing_wait (30 s by
// default): with a device that has stopped reading (a USB device whose firmware hangs, a line held
// by flow control), the window would stop for that long. So what the kernel holds is first given
// the time it takes on the wire at the port's rate and unsent_grace more, on a timer of the main
// loop, and what is left then is discarded (TCOFLUSH). Only then are the port's earlier settings
// given back and its descriptor closed, and the outcome reported.

#include "link/terminal_calls.hpp"
#include "link/unique_fd.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <termios.h>

namespace vantle {

struct PortClosed {
    std::string path;
    unsigned rate = 0; // the port's, in bits per second
    // Bytes written for the device and never sent: what still waited in the console's queue, and
    // what the kernel held when the time was up.
    std::size_t discarded = 0;
    // Why the port did not take its earlier settings back, if so.
    std::error_code settings_error;
};

class PortClosing {
public:
    using Closed = std::function<void(const PortClosed&)>;
    struct Port {
        unique_fd fd;
        std::string path;
        std::optional<termios> saved_settings; // given back, when there are any
        unsigned rate;                         // bits per second, for the time on the wire
        std::size_t dropped;                   // already discarded by the caller
    };

    // Starts the close of `port`: one that holds nothing for the wire closes now; else the timer
    // runs until what it holds has gone out or its time is up. `closed` hears the outcome, once;
    // it may delete this object.
    PortClosing(Port port, TerminalCalls& calls, Closed closed);
    // Closes the port now, if it is not closed yet.
    ~PortClosing();
    PortClosing(const PortClosing&) = delete;
    PortClosing& operator=(const PortClosing&) = delete;

    // Discards what is still held, gives the settings back and closes the port now.
    void finish();
    bool done() const { return !m_port.fd; }
    const std::string& path() const { return m_port.path; }
    // Whether the port closing is the terminal device `device` (st_rdev).
    bool is_device(dev_t device) const { return m_device == device; }

private:
    static constexpr std::chrono::milliseconds poll{10};
    static int on_poll(void* self);
    // What the kernel holds for the wire; 0 when it cannot tell.
    std::size_t held() const;

    Port m_port;
    TerminalCalls* m_calls;
    Closed m_closed;
    dev_t m_device = 0;
    std::chrono::steady_clock::time_point m_deadline;
    unsigned m_timer = 0;
};

} // namespace vantle
