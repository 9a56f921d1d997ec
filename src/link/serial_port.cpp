#include "link/serial_port.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantle {

termios line_settings() {
    termios t;
    std::memset(&t, 0, sizeof t);
    t.c_cflag = B57600 | CS8 | CLOCAL | CREAD;
    t.c_iflag = IGNPAR;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

const std::error_category& port_category() {
    static const struct : std::error_category {
        const char* name() const noexcept override { return "port"; }
        std::string message(int value) const override {
            return value == static_cast<int>(PortError::held_elsewhere)
                       ? "In use by another program"
                       : "Unknown port error";
        }
    } category;
    return category;
}

std::error_code make_error_code(PortError error) {
    return {static_cast<int>(error), port_category()};
}

std::error_code prepare_port(OpenedPort& port) {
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
    // Clear O_NONBLOCK so reads wait for data. O_ASYNC stays off: on a tty it makes us the owner
    // of SIGIO, whose default action would end the program at the device's first byte.
    ::fcntl(fd, F_SETFL, 0);
    ::tcgetattr(fd, &port.saved_settings);
    port.port_settings = line_settings();
    ::tcflush(fd, TCIFLUSH);
    // A port that keeps odd settings is still a port: these results are not held against it.
    ::tcsetattr(fd, TCSANOW, &port.port_settings);
    return {};
}

OpenedPort open_port(const std::string& path, std::error_code& error) {
    OpenedPort port;
    error.clear();
    // O_NONBLOCK only for the open itself, so that a modem port without carrier cannot hang us.
    port.fd.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!port.fd) {
        error.assign(errno, std::generic_category());
        return port;
    }
    error = prepare_port(port);
    if (error)
        port.fd.reset();
    return port;
}

std::error_code restore_port_settings(int fd, const termios& saved) {
    if (fd < 0)
        return {};
    if (::tcsetattr(fd, TCSANOW, &saved) != 0)
        return {errno, std::generic_category()};
    return {};
}

} // namespace vantle
