// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sending_controls.hpp"

namespace vantle {

SendingControls::SendingControls(const Glib::RefPtr<Gio::SimpleActionGroup>& actions,
                                 StatusLine& status)
    : m_status(status) {
    for (const SendAsChoice& choice : send_as_choices())
        m_send_as_box.append(std::string(choice.name), std::string(choice.label));
    m_send_as_box.set_active_id(std::string(send_as_choice(m_send_as).name));
    m_send_as_box.set_tooltip_text("Send as: how a line typed here goes to the device, as the "
                                   "device's command with its checksum, or as text with its "
                                   "line ending");
    m_send_as_box.get_accessible()->set_name("Send as");
    // A click leaves the keyboard in the command line.
    m_send_as_box.set_focus_on_click(false);

    m_send_as_action = Gio::SimpleAction::create_radio_string(
        "send-as", std::string(send_as_choice(m_send_as).name));
    m_send_as_action->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        const auto name = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter);
        const auto mode = send_as_named(name.get().raw());
        if (!mode || *mode == m_send_as)
            return;
        set_send_as(*mode);
        m_changed.emit();
    });
    actions->add_action(m_send_as_action);
    m_send_as_box.signal_changed().connect([this] {
        if (!m_showing)
            m_send_as_action->activate(
                Glib::Variant<Glib::ustring>::create(m_send_as_box.get_active_id()));
    });

    m_escapes_action = actions->add_action_bool("escapes-in-text", [this] {
        set_escapes_in_text(!m_escapes);
        m_changed.emit();
    });
}

void SendingControls::set_send_as(SendAs mode) {
    m_send_as = mode;
    m_send_as_action->set_state(
        Glib::Variant<Glib::ustring>::create(std::string(send_as_choice(mode).name)));
    show_send_as(mode);
}

void SendingControls::show_send_as(SendAs mode) {
    m_showing = true;
    m_send_as_box.set_active_id(std::string(send_as_choice(mode).name));
    m_showing = false;
    m_status.set_note("send-as", std::string(send_as_choice(mode).status));
}

void SendingControls::set_escapes_in_text(bool on) {
    m_escapes = on;
    m_escapes_action->set_state(Glib::Variant<bool>::create(on));
}

Glib::RefPtr<Gio::Menu> SendingControls::menu_section() const {
    auto modes = Gio::Menu::create();
    for (const SendAsChoice& choice : send_as_choices()) {
        auto item = Gio::MenuItem::create(std::string(choice.label), "");
        item->set_action_and_target("win.send-as",
                                    Glib::Variant<Glib::ustring>::create(std::string(choice.name)));
        modes->append_item(item);
    }
    auto section = Gio::Menu::create();
    section->append_submenu("Send As", modes);
    section->append("Escapes in Text", "win.escapes-in-text");
    return section;
}

} // namespace vantle
