// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The view's settings kept across runs: "Show Control Codes", "Show Bytes in Hex", "Show Time",
// "Show What Is Sent", "Carriage Return Returns to Line Start" and the zoom; and how what is typed
// is sent: "Send as", "Escapes in Text" and "Backspace Sends BS". "Type into the Device" starts
// off in every run. They are read from the settings file at start and put in force, and the file
// is written again whenever the user changes one. An option sets an item for its run only: the file
// keeps what it had, unless the user changes that item too. Only what this console changed is
// written, so that consoles sharing the file keep each other's changes. A file that cannot be read
// or written is said once each way, in the message bar and on standard error, and changes nothing
// else; a file that leads to /dev/null keeps nothing.

#include "app/lock_retry.hpp"
#include "link/settings_file.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <optional>
#include <string>

namespace vantle {

class ViewSettingsSession {
public:
    explicit ViewSettingsSession(MainWindow& window);
    // Tries once more to save what waits for another console's lock.
    ~ViewSettingsSession();
    ViewSettingsSession(const ViewSettingsSession&) = delete;
    ViewSettingsSession& operator=(const ViewSettingsSession&) = delete;

    // Reads the settings in `path` and puts them in force; they are kept there from now on. An
    // empty path keeps nothing.
    void open(const std::string& path);
    // For this run only.
    void show_control_codes_for_this_run();
    void show_time_for_this_run();
    void send_as_for_this_run(SendAs mode);

    // The settings as the file is to hold them.
    const ViewSettings& kept() const { return m_kept; }

private:
    ViewSettings in_force() const;
    void on_changed();
    void save();
    void say_failure(const std::string& primary, const std::string& consequence,
                     std::error_code error);

    MainWindow& m_window;
    std::string m_path;
    ViewSettings m_kept;
    ViewSettings m_saved; // what the file holds as far as this console knows
    LockRetry m_saving;
    bool m_control_codes_for_run = false;
    bool m_time_for_run = false;
    std::optional<SendAs> m_send_as_for_run;
    bool m_write_failure_said = false;
    bool m_failure_said = false; // in the message bar: once, whichever way the file failed
    ScopedConnection m_changed;
    ScopedConnection m_sending_changed;
};

} // namespace vantle
