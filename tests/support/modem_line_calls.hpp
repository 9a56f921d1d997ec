// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/terminal_calls.hpp"

#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace vantle::test {

// A serial port, as a pseudo-terminal is not: it has modem lines (TIOCMGET answers from `lines`,
// raising and lowering change them), the system holds `unsent` bytes for the wire, which go only
// when discarded (TCOFLUSH), as with a device that has stopped reading, and its driver may refuse
// a rate between the standard ones (`refuses_custom_rates`). The modem line calls, the breaks and
// the discards are recorded, with each setting applied as "settings", in order. The other calls
// and the breaks go on to the system, so the pty beneath is set up and broken as a port would be.
// The call named in `failing` ("get", "raise", "lower", "start break", "end break") fails with
// EIO, and changes nothing.
class ModemLineCalls : public TerminalCalls {
public:
    // As a port has them once it is open: Linux raises DTR and RTS.
    int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR;
    std::vector<std::string> calls;
    std::string failing;
    int unsent = 0;
    bool refuses_custom_rates = false;

    std::error_code get_modem_lines(int, int& out) override {
        if (auto error = call("get"))
            return error;
        out = lines;
        return {};
    }
    std::error_code raise_modem_lines(int, int which) override {
        if (auto error = call("raise" + names(which)))
            return error;
        lines |= which;
        return {};
    }
    std::error_code lower_modem_lines(int, int which) override {
        if (auto error = call("lower" + names(which)))
            return error;
        lines &= ~which;
        return {};
    }
    std::error_code start_break(int fd) override {
        if (auto error = call("start break"))
            return error;
        return TerminalCalls::start_break(fd);
    }
    std::error_code end_break(int fd) override {
        if (auto error = call("end break"))
            return error;
        return TerminalCalls::end_break(fd);
    }
    // What the system holds for the wire: a pty never holds anything back.
    std::error_code unsent_output(int, int& bytes) override {
        bytes = unsent;
        return {};
    }
    std::error_code discard_output(int fd) override {
        calls.push_back("discard output");
        unsent = 0;
        return TerminalCalls::discard_output(fd);
    }
    std::error_code set_custom_rate(int fd, unsigned rate) override {
        if (refuses_custom_rates)
            return std::make_error_code(std::errc::invalid_argument);
        return TerminalCalls::set_custom_rate(fd, rate);
    }
    std::error_code set_settings(int fd, const termios& settings) override {
        calls.push_back("settings");
        return TerminalCalls::set_settings(fd, settings);
    }

    bool has(int line) const { return (lines & line) != 0; }

private:
    static std::string names(int which) {
        std::string out;
        if (which & TIOCM_DTR)
            out += " DTR";
        if (which & TIOCM_RTS)
            out += " RTS";
        return out;
    }
    std::error_code call(const std::string& name) {
        calls.push_back(name);
        if (name.starts_with(failing) && !failing.empty())
            return std::make_error_code(std::errc::io_error);
        return {};
    }
};

} // namespace vantle::test
