#pragma once

#include "link/unique_fd.hpp"

#include <string>
#include <system_error>
#include <termios.h>

namespace vantle {

// The line the device expects: 57600 bit/s, 8N1, raw, no flow control, reads wait for one byte.
// Every field not named here is zero.
termios line_settings();
// The same, as a user reads it.
inline constexpr const char* line_summary = "57600 8N1";

// Why a port that opened is refused all the same, besides the system's own errors.
enum class PortError {
    held_elsewhere = 1, // another program holds the port's lock
};
const std::error_category& port_category();
std::error_code make_error_code(PortError error);

struct OpenedPort {
    unique_fd fd;
    termios saved_settings{}; // as the port had them before we touched it
    termios port_settings{};  // what we applied
};

// The one place where a freshly opened descriptor is checked and set up as the device's port:
// refused when it is not a terminal (ENOTTY) or when another program holds its lock
// (PortError::held_elsewhere, the lock is taken otherwise), then blocking reads, earlier settings
// saved, pending input discarded, line settings applied. An error refuses the port; open_port()
// then closes it again.
std::error_code prepare_port(OpenedPort& port);

// Opens `path` as the device's port: no controlling terminal, blocking reads, close-on-exec,
// earlier settings saved, pending input discarded, line settings applied. On failure `error`
// holds the reason of the open and the result's fd is empty; later setting failures are
// tolerated, as a port with odd settings is still a port.
OpenedPort open_port(const std::string& path, std::error_code& error);

// Gives the port back the settings it had before it was opened. Returns the reason it refused,
// e.g. when the device has gone away.
std::error_code restore_port_settings(int fd, const termios& saved);

} // namespace vantle

template <> struct std::is_error_code_enum<vantle::PortError> : std::true_type {};
