// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>
#include <string>
#include <utility>
#include <vector>

namespace vantle {

// The line at the foot of the main window that always says where the console stands: the port's
// state ("/dev/vantle · 57600 8N1"), or the transfer that is on, followed by notes that other
// features keep there ("Recording to session.txt"). Screen readers see it as a status bar.
class StatusLine : public Gtk::Label {
public:
    StatusLine();

    void set_state(const std::string& text);
    // Adds or replaces the note under `key`; an empty text removes it.
    void set_note(const std::string& key, const std::string& text);

private:
    void refresh();

    std::string m_state;
    std::vector<std::pair<std::string, std::string>> m_notes; // in the order they came
};

} // namespace vantle
