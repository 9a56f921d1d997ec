// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line and the commands sent from it: Enter sends what was typed to the device and
// keeps it in the history, Up and Down walk the history, and a history file keeps it across runs.
// A file that fails leaves the history for this run only, said once, in the message bar and on
// standard error; a history file that leads to /dev/null keeps nothing, as its user wants.

#include "app/lock_retry.hpp"
#include "app/port_session.hpp"
#include "protocol/command_history.hpp"
#include "ui/main_window.hpp"

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantle {

class HistorySession {
public:
    HistorySession(MainWindow& window, PortSession& port);
    // Tries once more to save what waits for another console's lock.
    ~HistorySession();
    HistorySession(const HistorySession&) = delete;
    HistorySession& operator=(const HistorySession&) = delete;

    // Loads the command history from `path` and keeps every command sent there from now on.
    void open_history(const std::string& path);
    // Enter in the command entry: the line goes to the device and the entry is cleared; a refused
    // line stays in the entry and the user is told why. A text with line breaks (a paste) goes
    // out as one command line per line, once every line has passed the checks.
    void on_command_entered();
    // A paste refused: past the command line's limit, or holding a zero byte.
    void on_paste_refused(PasteRefusal::Refused refused);
    // Up (`older`) or Down in the command entry: the entry shows the next command of the history.
    void on_history_key(bool older);

    const CommandHistory& commands() const { return m_history; }
    // Keeps a line that went out, as it was typed.
    void remember(std::string_view command);

private:
    void say_history_failure(const std::string& what, std::error_code error);

    MainWindow& m_window;
    PortSession& m_port;
    CommandHistory m_history;
    std::string m_history_path;          // empty: kept for this run only
    std::vector<std::string> m_unsaved;  // sent, and not in the file yet
    LockRetry m_saving;                  // while another console holds the file's lock
    bool m_history_failure_said = false; // a failing file is mentioned once
};

} // namespace vantle
