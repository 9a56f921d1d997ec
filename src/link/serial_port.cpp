// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_port.hpp"

#include "link/error_category.hpp"
#include "link/fd_io.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantle {

termios line_settings(unsigned rate) {
    termios t;
    std::memset(&t, 0, sizeof t);
    t.c_cflag = CS8 | CLOCAL | CREAD;
    const speed_t speed = standard_speed(rate).value_or(B57600);
    cfsetospeed(&t, speed);
    cfsetispeed(&t, speed);
    t.c_iflag = IGNPAR;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

std::string line_summary_at(unsigned rate) {
    return std::to_string(rate) + " 8N1";
}

const std::error_category& port_category() {
    static const MessageCategory category("port", {"In use by another program"});
    return category;
}

std::error_code make_error_code(PortError error) {
    return {static_cast<int>(error), port_category()};
}

std::error_code prepare_port(OpenedPort& port, const PortOptions& options, TerminalCalls& calls) {
    const int fd = port.fd.get();
    // Before anything is read or set: /dev/zero would flood the console, a FIFO would hand it
    // back its own commands, a regular file would pass for what the device said.
    if (!::isatty(fd))
        return {ENOTTY, std::generic_category()};
    // Other serial tools take this lock too; a port that two programs read is split between
    // them, each getting half of the device's lines. The lock goes with the descriptor.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return make_error_code(PortError::held_elsewhere);
        // A file system without locks still has a usable port.
    }
    termios saved{};
    if (!calls.get_settings(fd, saved))
        port.saved_settings = saved;
    port.port_settings = line_settings(options.rate);
    // A port that keeps odd settings is still a port: these results are not held against it.
    if (options.discard_input)
        calls.discard_input(fd);
    calls.set_settings(fd, port.port_settings);
    if (!standard_speed(options.rate))
        calls.set_custom_rate(fd, options.rate);
    // A driver may refuse the rate, or give a near one, and say nothing: its own word counts.
    port.rate = options.rate;
    if (unsigned rate = 0; !calls.get_rate(fd, rate) && rate != 0)
        port.rate = rate;
    return {};
}

OpenedPort open_port(const std::string& path, std::error_code& error, const PortOptions& options,
                     TerminalCalls& calls) {
    OpenedPort port;
    error.clear();
    // Non-blocking from the open on: a modem port without carrier cannot hang us there either.
    port.fd = open_nonblocking(path, O_RDWR);
    if (!port.fd) {
        error = last_error();
        return port;
    }
    error = prepare_port(port, options, calls);
    if (error)
        port.fd.reset();
    return port;
}

std::error_code restore_port_settings(int fd, const std::optional<termios>& saved,
                                      TerminalCalls& calls) {
    if (fd < 0 || !saved)
        return {};
    return calls.set_settings(fd, *saved);
}

} // namespace vantle
