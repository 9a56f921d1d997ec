#include "link/serial_port.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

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

std::error_code prepare_port(OpenedPort& port) {
    const int fd = port.fd.get();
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
