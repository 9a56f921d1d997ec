#include "ui/file_chooser.hpp"

namespace vantle {

std::unique_ptr<Gtk::FileChooserDialog> make_file_chooser(Gtk::Window& parent) {
    auto chooser = std::make_unique<Gtk::FileChooserDialog>(parent, "Choose a file to send",
                                                            Gtk::FILE_CHOOSER_ACTION_OPEN);
    chooser->set_modal(false);
    chooser->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    chooser->add_button("_OK", Gtk::RESPONSE_OK);
    chooser->set_default_response(Gtk::RESPONSE_OK);
    chooser->set_local_only(true);
    return chooser;
}

} // namespace vantle
