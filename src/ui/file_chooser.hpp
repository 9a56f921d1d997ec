#pragma once

#include <gtkmm.h>
#include <memory>

namespace vantle {

// A non-modal "Choose a file to send" dialog over `parent`, with Cancel and OK. Each call makes an
// independent one.
std::unique_ptr<Gtk::FileChooserDialog> make_file_chooser(Gtk::Window& parent);

} // namespace vantle
