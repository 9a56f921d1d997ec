#pragma once

#include "link/port_table.hpp"
#include "link/unique_fd.hpp"
#include "ui/main_window.hpp"

#include <glibmm.h>
#include <memory>
#include <string>
#include <termios.h>

namespace vantle {

// The one record of the program's state. Every handler reads and writes this instance; it lives
// from start-up until the program ends.
struct AppState {
    PortTable ports;
    std::unique_ptr<MainWindow> window;

    // The open serial port; an empty descriptor (-1) when none is open.
    unique_fd port;
    std::string port_path;
    sigc::connection input_watch;
    termios saved_settings{};
    termios port_settings{};
};

} // namespace vantle
