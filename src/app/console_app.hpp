#pragma once

#include "app/app_state.hpp"

#include <glibmm.h>
#include <string>
#include <system_error>

namespace vantle {

// Builds the transfer window and the main window for `ports` and connects every control to its
// handler. The window is not shown yet.
void build_main_window(AppState& state, PortTable ports);

// Shows the main window with the focus in the command entry, runs the main loop until the window
// is closed, then gives the open port its earlier settings back. Returns the exit status.
int run_console(AppState& state);

// Gives the open port back the settings it had before it was opened; nothing when none is open.
void restore_port_settings(AppState& state);

// A port button: closes the open port (settings given back first), opens `path` and watches it.
// A port that cannot be opened ends the program with perror(path) and status 255.
void select_port(AppState& state, const std::string& path);

// Stops watching the open port, gives it its settings back and closes it.
void close_port(AppState& state);

// The open port is readable (or has hung up): one read, then the bytes go where the mode says.
bool on_port_readable(AppState& state, Glib::IOCondition condition);

// The port has stopped working (unplugged, hung up): close it, put the chooser on "none" and say
// so once.
void on_port_gone(AppState& state, std::error_code error);

} // namespace vantle
