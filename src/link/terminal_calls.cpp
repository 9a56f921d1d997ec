// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/terminal_calls.hpp"

#include "link/custom_rate.hpp"
#include "link/fd_io.hpp"

#include <sys/ioctl.h>

namespace vantle {

namespace {

// Turns terminal operations into system calls and their outcome into a std::error_code. Apart from
// the two rate methods, which hand over to helper functions, each method passes its call's status
// straight to result_of: 0 is success, anything else takes last_error(), so no other call may come
// in between. The class holds no state, and the caller supplies the descriptor each time.
std::error_code result_of(int status) {
    return status == 0 ? std::error_code() : last_error();
}

} // namespace

std::error_code TerminalCalls::get_settings(int fd, termios& settings) {
    return result_of(::tcgetattr(fd, &settings));
}

std::error_code TerminalCalls::set_settings(int fd, const termios& settings) {
    return result_of(::tcsetattr(fd, TCSANOW, &settings));
}

std::error_code TerminalCalls::discard_input(int fd) {
    return result_of(::tcflush(fd, TCIFLUSH));
}

std::error_code TerminalCalls::discard_output(int fd) {
    return result_of(::tcflush(fd, TCOFLUSH));
}

std::error_code TerminalCalls::get_modem_lines(int fd, int& lines) {
    return result_of(::ioctl(fd, TIOCMGET, &lines));
}

std::error_code TerminalCalls::raise_modem_lines(int fd, int lines) {
    // Touches only the lines whose bits are set: raising TIOCM_DTR leaves RTS as it was.
    return result_of(::ioctl(fd, TIOCMBIS, &lines));
}

std::error_code TerminalCalls::lower_modem_lines(int fd, int lines) {
    return result_of(::ioctl(fd, TIOCMBIC, &lines));
}

std::error_code TerminalCalls::send_break(int fd) {
    return result_of(::tcsendbreak(fd, 0));
}

std::error_code TerminalCalls::start_break(int fd) {
    return result_of(::ioctl(fd, TIOCSBRK));
}

std::error_code TerminalCalls::end_break(int fd) {
    return result_of(::ioctl(fd, TIOCCBRK));
}

std::error_code TerminalCalls::unsent_output(int fd, int& bytes) {
    return result_of(::ioctl(fd, TIOCOUTQ, &bytes));
}

std::error_code TerminalCalls::set_custom_rate(int fd, unsigned rate) {
    // The qualifier picks the free function; without it the name would find this method, which
    // would call itself without end.
    return vantle::set_custom_rate(fd, rate);
}

std::error_code TerminalCalls::get_rate(int fd, unsigned& rate) {
    return read_rate(fd, rate);
}

TerminalCalls& system_terminal_calls() {
    static TerminalCalls calls;
    return calls;
}

} // namespace vantle
