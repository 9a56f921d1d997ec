// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_text_session.hpp"

#include "app/reason_sentence.hpp"
#include "link/own_files.hpp"
#include "ui/chooser_dialogs.hpp"

namespace vantle {

SaveTextSession::SaveTextSession(MainWindow& window, FileChoosers& choosers)
    : m_window(window), m_choosers(choosers) {}

// Saving replaces the whole file, hence the question before an existing one is overwritten.
void SaveTextSession::open_chooser() {
    auto chooser = make_save_chooser(m_window, "Save Console Text", "_Save");
    chooser->set_do_overwrite_confirmation(true);
    chooser->set_current_name("console.txt");
    // The text is read in save(), once a file is chosen, so what came while the chooser was open
    // is saved too.
    m_choosers.show(std::move(chooser), [this](Gtk::FileChooserDialog& c) {
        if (const std::string path = c.get_filename(); !path.empty())
            save(path);
    });
}

// Success is silent; only a failure shows a message.
void SaveTextSession::save(const std::string& path) {
    if (auto error = write_regular_file(path, m_window.console().text_to_save()))
        m_window.messages().show("The console's text could not be saved to \"" +
                                     Glib::filename_display_name(path) + "\"",
                                 reason_sentence(error));
}

} // namespace vantle
