#include "ui/message_center.hpp"

namespace vantle {

void MessageCenter::show(const std::string& primary, const std::string& secondary) {
    auto dialog = std::make_unique<Gtk::MessageDialog>(m_parent, primary, false, Gtk::MESSAGE_ERROR,
                                                       Gtk::BUTTONS_OK, false);
    if (!secondary.empty())
        dialog->set_secondary_text(secondary);
    dialog->set_title("Vantle Console");
    auto* raw = dialog.get();
    m_dialogs.push_back(std::move(dialog));
    auto it = std::prev(m_dialogs.end());
    raw->signal_response().connect([this, it](int) {
        // Deleting a dialog inside its own signal is unsafe; let the loop finish the emission.
        (*it)->hide();
        Glib::signal_idle().connect_once([this, it] { m_dialogs.erase(it); });
    });
    raw->show();
}

} // namespace vantle
