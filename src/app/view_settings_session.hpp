// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view's settings kept across runs: "Show Control Codes", "Show Bytes in Hex", "Show Time",
// "Carriage Return Returns to Line Start" and the zoom. They are read from the settings file at
// start and put in force, and the file is written again whenever the user changes one. An option
// sets an item for its run only: the file keeps what it had, unless the user changes that item too.
// A file that cannot be read or written changes nothing but a line on standard error, once each
// way.

#include "link/settings_file.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <string>

namespace vantle {

class ViewSettingsSession {
public:
    explicit ViewSettingsSession(MainWindow& window);

    // Reads the settings in `path` and puts them in force; they are kept there from now on. An
    // empty path keeps nothing.
    void open(const std::string& path);
    // For this run only.
    void show_control_codes_for_this_run();
    void show_time_for_this_run();

    // The settings as the file is to hold them.
    const ViewSettings& kept() const { return m_kept; }

private:
    ViewSettings in_force() const;
    void on_changed();

    MainWindow& m_window;
    std::string m_path;
    ViewSettings m_kept;
    bool m_control_codes_for_run = false;
    bool m_time_for_run = false;
    bool m_read_failure_said = false;
    bool m_write_failure_said = false;
    ScopedConnection m_changed;
};

} // namespace vantle
