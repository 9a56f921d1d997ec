// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_choosers.hpp"

#include <iterator>

namespace vantle {

void FileChoosers::show(std::unique_ptr<Gtk::FileChooserDialog> chooser, OnOk on_ok) {
    Gtk::FileChooserDialog& dialog = *chooser;
    m_open.push_back({std::move(chooser), {}});
    Open& open = m_open.back();
    open.response =
        dialog.signal_response().connect([this, &open, on_ok = std::move(on_ok)](int response) {
            if (response == Gtk::RESPONSE_OK)
                on_ok(*open.dialog);
            open.dialog->hide();
            open.closed = true;
            // Not left on the button that opened it, where Enter would open another.
            m_window.focus_command_line();
            // Not deleted inside its own signal: the loop finishes the emission first.
            if (!m_forget.connected())
                m_forget = Glib::signal_idle().connect([this] {
                    forget_closed();
                    return false;
                });
        });
    dialog.show();
}

Gtk::FileChooserDialog& FileChoosers::chooser(std::size_t index) {
    return *std::next(m_open.begin(), static_cast<std::ptrdiff_t>(index))->dialog;
}

void FileChoosers::forget_closed() {
    m_open.remove_if([](const Open& open) { return open.closed; });
}

} // namespace vantle
