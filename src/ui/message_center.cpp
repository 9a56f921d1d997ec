// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/message_center.hpp"

namespace vantle {

namespace {
// Shows messages in one reused info bar, or as a dialog over a given window. Bar messages go
// through show_in_bar(), which overwrites the previous text and drops a pending offer, while
// dialogs stay in m_dialogs until they are answered. Both take their numbers from m_count, so a
// dialog's number never matches the bar's message.
constexpr int offer_response = 1;
}

MessageCenter::MessageCenter() {
    m_bar.set_message_type(Gtk::MESSAGE_ERROR);
    m_bar.set_show_close_button(true);
    for (Gtk::Label* label : {&m_primary, &m_secondary}) {
        label->set_halign(Gtk::ALIGN_START);
        label->set_xalign(0);
        label->set_line_wrap(true);
        label->set_selectable(true);
        m_texts.pack_start(*label, false, false, 0);
    }
    m_texts.show_all();
    if (auto* area = dynamic_cast<Gtk::Container*>(m_bar.get_content_area()))
        area->add(m_texts);
    m_offer_button = m_bar.add_button("Open", offer_response);
    // Keeps a show_all() on a parent from revealing the button when nothing is offered.
    m_offer_button->set_no_show_all(true);
    m_bar.signal_response().connect([this](int response) {
        m_bar.hide();
        // Taken first: what it does may show a message, which replaces this one.
        const std::function<void()> act = std::exchange(m_act, nullptr);
        // Closing the bar sends another response, so the offer is dropped without running.
        if (response == offer_response && act)
            act();
    });
    m_bar.set_no_show_all(true); // hidden until there is something to say
}

unsigned MessageCenter::show(const std::string& primary, const std::string& secondary,
                             Gtk::Window* over) {
    if (!over)
        return show_in_bar(Gtk::MESSAGE_ERROR, primary, secondary);
    ++m_count;
    auto dialog = std::make_unique<Gtk::MessageDialog>(*over, primary, false, Gtk::MESSAGE_ERROR,
                                                       Gtk::BUTTONS_OK, false);
    if (!secondary.empty())
        dialog->set_secondary_text(secondary);
    dialog->set_title("Vantle Console");
    auto* raw = dialog.get();
    // Moving the pointer into the list leaves the dialog where it is, so `raw` stays valid until
    // forget().
    m_dialogs.push_back(std::move(dialog));
    raw->signal_response().connect([this, raw](int) {
        raw->hide();
        // Deleting a dialog inside its own signal is unsafe; let the loop finish the emission. A
        // slot of this trackable object is dropped if the window goes first.
        Glib::signal_idle().connect_once(
            sigc::bind(sigc::mem_fun(*this, &MessageCenter::forget), raw));
    });
    raw->show();
    return m_count;
}

unsigned MessageCenter::inform(const std::string& primary, const std::string& secondary) {
    return show_in_bar(Gtk::MESSAGE_INFO, primary, secondary);
}

unsigned MessageCenter::offer(const std::string& primary, const std::string& secondary,
                              const std::string& action, std::function<void()> act) {
    // Must come first: it hides the button and clears m_act, which would undo the lines below.
    const unsigned number = show_in_bar(Gtk::MESSAGE_INFO, primary, secondary);
    m_offer_button->set_label(action);
    m_offer_button->show();
    m_act = std::move(act);
    return number;
}

unsigned MessageCenter::show_in_bar(Gtk::MessageType type, const std::string& primary,
                                    const std::string& secondary) {
    // With m_count at 4, this message becomes 5; a dialog after it takes 6 and leaves m_shown at
    // 5.
    m_shown = ++m_count;
    m_offer_button->hide();
    m_act = nullptr;
    m_bar.set_message_type(type);
    // Unescaped, a < or & in the text would break the markup; the secondary text is set plain.
    m_primary.set_markup("<b>" + Glib::Markup::escape_text(primary) + "</b>");
    m_secondary.set_text(secondary);
    m_secondary.set_visible(!secondary.empty());
    m_bar.show();
    return m_count;
}

void MessageCenter::forget(const Gtk::MessageDialog* dialog) {
    // Erasing the owning pointer destroys the dialog.
    m_dialogs.remove_if([dialog](const auto& d) { return d.get() == dialog; });
}

} // namespace vantle
