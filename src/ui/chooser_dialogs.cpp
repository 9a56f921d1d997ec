// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chooser_dialogs.hpp"

namespace vantle {

namespace {

// Builds both file dialogs through one helper, so that they differ only in title, action and
// accept label. The dialogs are returned without being shown: the caller owns them, presents them
// and handles their response.
std::unique_ptr<Gtk::FileChooserDialog> make_chooser(Gtk::Window& parent, const std::string& title,
                                                     Gtk::FileChooserAction action,
                                                     const std::string& accept) {
    auto chooser = std::make_unique<Gtk::FileChooserDialog>(parent, title, action);
    chooser->set_modal(false);
    chooser->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    chooser->add_button(accept, Gtk::RESPONSE_OK);
    // Pressing Enter in the dialog gives the same response as the accept button.
    chooser->set_default_response(Gtk::RESPONSE_OK);
    // Keeps the choice to files that have a local path.
    chooser->set_local_only(true);
    return chooser;
}

} // namespace

std::unique_ptr<Gtk::FileChooserDialog> make_file_chooser(Gtk::Window& parent) {
    return make_chooser(parent, "Choose a file to send", Gtk::FILE_CHOOSER_ACTION_OPEN, "_OK");
}

std::unique_ptr<Gtk::FileChooserDialog>
make_save_chooser(Gtk::Window& parent, const std::string& title, const std::string& accept) {
    return make_chooser(parent, title, Gtk::FILE_CHOOSER_ACTION_SAVE, accept);
}

} // namespace vantle
