// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The open port's modem lines: DTR and RTS as the port has them, read at each open and set from the
// menu, and the break. A port without modem lines (a pseudo-terminal, so a device reached through
// socat too) leaves the items insensitive, their tooltips saying why. The window's "Line" items
// and the status line's note of a line that is off show what is kept here.

#include "link/serial_link.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <chrono>

namespace vantle {

class ModemLines {
public:
    ModemLines(MainWindow& window, SerialLink& link);
    ModemLines(const ModemLines&) = delete;
    ModemLines& operator=(const ModemLines&) = delete;

    // Lines to lower straight after every open.
    void lower_at_open(bool dtr, bool rts);
    // After every open: lowers the lines asked for, then reads them all.
    void port_opened();
    // The port is closed or gone: nothing to set, and a break that was on is over.
    void port_closed();

    // From the menu: each says once in the info bar when the port refuses, and then leaves
    // everything as it was.
    void set_dtr(bool raised);
    void set_rts(bool raised);
    // A break of a quarter second, as tcsendbreak gives, timed here so that the main loop runs
    // on meanwhile, also while the bytes ahead of it go out: for as long as they take on the
    // wire and a tenth of a second more, then what is left of them is discarded, and said.
    void send_break();

    const LineState& state() const { return m_state; }

private:
    void set_line(int line, const char* name, bool raised);
    void read_lines();
    void take_lines(int lines);
    // Starts the break once nothing waits to go out before it; true while something does.
    bool break_when_sent();
    void end_break();
    void show();

    MainWindow& m_window;
    SerialLink& m_link;
    int m_lower_at_open = 0;
    LineState m_state;
    ScopedConnection m_break_timer;
    // Until then the bytes ahead of a break may still go out; after it they are discarded.
    std::chrono::steady_clock::time_point m_break_deadline;
};

} // namespace vantle
