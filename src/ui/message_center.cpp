#include "ui/message_center.hpp"

namespace vantle {

void MessageCenter::show(const std::string& primary, const std::string& secondary,
                         Gtk::Window* over) {
    auto dialog = std::make_unique<Gtk::MessageDialog>(over ? *over : m_parent, primary, false,
                                                       Gtk::MESSAGE_ERROR, Gtk::BUTTONS_OK, false);
    if (!secondary.empty())
        dialog->set_secondary_text(secondary);
    dialog->set_title("Vantle Console");
    auto* raw = dialog.get();
    m_dialogs.push_back(std::move(dialog));
    raw->signal_response().connect([this, raw](int) {
        raw->hide();
        // Deleting a dialog inside its own signal is unsafe; let the loop finish the emission. A
        // slot of this trackable object is dropped if the window goes first.
        Glib::signal_idle().connect_once(
            sigc::bind(sigc::mem_fun(*this, &MessageCenter::forget), raw));
    });
    raw->show();
}

void MessageCenter::forget(const Gtk::MessageDialog* dialog) {
    m_dialogs.remove_if([dialog](const auto& d) { return d.get() == dialog; });
}

} // namespace vantle
