// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>
#include <string_view>

namespace vantle {

// What a paste brings. GTK hands a paste over as a C string, so a zero byte in it would cut it
// there without a word, and what follows would be lost; such a paste is reported instead.
struct PastedText {
    Glib::ustring text; // as GTK gives pasted text: valid UTF-8, CR LF as LF
    bool zero_byte = false;
};

// Whether a zero byte in `bytes` has anything but zero bytes after it: the end that a C string
// would lose. Some programs end what they offer with a zero byte, which cuts nothing.
bool cut_by_zero_byte(std::string_view bytes);

// Asks `clipboard` for its text and calls `done` with it once it has come, on the main loop. A
// slot bound to a sigc::trackable is not called once that object has gone.
void request_pasted_text(const Glib::RefPtr<Gtk::Clipboard>& clipboard,
                         const sigc::slot<void(const PastedText&)>& done);

} // namespace vantle
