// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Save Text…": the console's text, as it is shown, written to a file the user chooses, each line
// with its time when the times show. A file that cannot be written is said in a message.

#include "app/file_choosers.hpp"
#include "ui/main_window.hpp"

#include <string>

namespace vantle {

class SaveTextSession {
public:
    SaveTextSession(MainWindow& window, FileChoosers& choosers);
    SaveTextSession(const SaveTextSession&) = delete;
    SaveTextSession& operator=(const SaveTextSession&) = delete;

    // A "Save Console Text" chooser; its OK saves to the file chosen.
    void open_chooser();
    // Writes the console's text to the regular file at `path`, made when missing.
    void save(const std::string& path);

private:
    MainWindow& m_window;
    FileChoosers& m_choosers;
};

} // namespace vantle
