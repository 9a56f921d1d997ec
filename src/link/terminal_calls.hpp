// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every call link/ makes on a terminal's line, behind one interface, so that a test can stand in
// for the calls a pseudo-terminal cannot make fail, or cannot make at all (it has no modem
// lines). The port's code takes a TerminalCalls and never calls these functions itself.

#include <system_error>
#include <termios.h>

namespace vantle {

class TerminalCalls {
public:
    virtual ~TerminalCalls() = default;

    // tcgetattr and tcsetattr (TCSANOW).
    virtual std::error_code get_settings(int fd, termios& settings);
    virtual std::error_code set_settings(int fd, const termios& settings);
    // tcflush of what has arrived and not been read (TCIFLUSH), and of what has been written and
    // not sent (TCOFLUSH).
    virtual std::error_code discard_input(int fd);
    virtual std::error_code discard_output(int fd);
    // TIOCMGET, TIOCMBIS and TIOCMBIC: the modem lines (TIOCM_DTR, TIOCM_RTS, …).
    virtual std::error_code get_modem_lines(int fd, int& lines);
    virtual std::error_code raise_modem_lines(int fd, int lines);
    virtual std::error_code lower_modem_lines(int fd, int lines);
    // tcsendbreak: a break of about a quarter of a second.
    virtual std::error_code send_break(int fd);
    // TIOCSBRK and TIOCCBRK: a break that lasts until it is ended, as long as the caller
    // chooses. The kernel first waits, inside the call, for what it holds for the wire to go out
    // (unsent_output).
    virtual std::error_code start_break(int fd);
    virtual std::error_code end_break(int fd);
    // TIOCOUTQ: how many bytes written the system still holds, not yet on the wire.
    virtual std::error_code unsent_output(int fd, int& bytes);
    // TCSETS2 with BOTHER: a rate that has no termios speed, in both directions.
    virtual std::error_code set_custom_rate(int fd, unsigned rate);
    // TCGETS2: the rate the port sends at, in bits per second, as its driver set it.
    virtual std::error_code get_rate(int fd, unsigned& rate);
};

// The system's own calls.
TerminalCalls& system_terminal_calls();

} // namespace vantle
