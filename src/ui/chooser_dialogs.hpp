// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>
#include <memory>
#include <string>

namespace vantle {

// A non-modal "Choose a file to send" dialog over `parent`, with Cancel and OK. Each call makes an
// independent one.
std::unique_ptr<Gtk::FileChooserDialog> make_file_chooser(Gtk::Window& parent);

// A non-modal chooser of a file to write, over `parent`, with Cancel and `accept` (the OK
// response).
std::unique_ptr<Gtk::FileChooserDialog>
make_save_chooser(Gtk::Window& parent, const std::string& title, const std::string& accept);

} // namespace vantle
