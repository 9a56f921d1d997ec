// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sending_controls.hpp"

#include "ui/menu_items.hpp"
#include "ui/shortcuts.hpp"

namespace vantle {

namespace {

// Keeps four sending settings in step with their window actions, the widgets beside the command
// line and the menus. The setters are the common path: they store the value, set the action's
// state and emit m_state. A user's choice comes in as an activation of the action, which calls the
// same setter and then emits m_changed, so listeners find the new value in place. The check items
// stand in one table, from which both menus are built.
struct CheckItem {
    const char* label;
    const char* action;
};
const CheckItem check_items[] = {
    {"Escapes in Text", "win.escapes-in-text"},
    {"Type into the Device", "win.type-into-device"},
    {"Backspace Sends BS", "win.backspace-sends-bs"},
};

} // namespace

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
    // With a handler connected, GSimpleAction no longer changes its state by itself on activation;
    // set_send_as() does it.
    m_send_as_action->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        const auto name = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter);
        const auto mode = send_as_named(name.get().raw());
        // An unknown name is ignored, and choosing the mode already in effect emits nothing.
        if (!mode || *mode == m_send_as)
            return;
        set_send_as(*mode);
        m_changed.emit();
    });
    actions->add_action(m_send_as_action);
    // The box goes through the action, so a choice there and one in the menu take the same path.
    // While show_send_as() sets the box, m_showing holds this back.
    m_send_as_box.signal_changed().connect([this] {
        if (!m_showing)
            m_send_as_action->activate(
                Glib::Variant<Glib::ustring>::create(m_send_as_box.get_active_id()));
    });

    // Each action starts unchecked, which matches the false that the members start with.
    m_escapes_action =
        add_check(actions, "escapes-in-text", &SendingControls::set_escapes_in_text, m_escapes);
    m_typing_action =
        add_check(actions, "type-into-device", &SendingControls::set_typing, m_typing);
    m_backspace_action = add_check(actions, "backspace-sends-bs",
                                   &SendingControls::set_backspace_sends_bs, m_backspace_bs);

    // Shows the state of "win.type-into-device", and toggles it.
    m_typing_toggle.set_image_from_icon_name("input-keyboard-symbolic", Gtk::ICON_SIZE_BUTTON);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(m_typing_toggle.gobj()), "win.type-into-device");
    guint key = 0;
    GdkModifierType mods{};
    shortcut_of("win.type-into-device", key, mods);
    // GTK allocates the label; it is freed once the tooltip has been composed from it.
    gchar* keys = gtk_accelerator_get_label(key, mods);
    m_typing_toggle.set_tooltip_text(std::string("Type into the Device (") + keys +
                                     "): every key goes to the device as it is typed");
    g_free(keys);
    m_typing_toggle.get_accessible()->set_name("Type into the Device");
    m_typing_toggle.set_focus_on_click(false);
}

// `state` must be a member of this object: the lambda keeps a reference to it and reads it at each
// activation, so it toggles the value of that moment, also after the program has changed it. The
// lambda holds `this` as well, so the action must not be activated once the object has gone.
Glib::RefPtr<Gio::SimpleAction>
SendingControls::add_check(const Glib::RefPtr<Gio::SimpleActionGroup>& actions, const char* name,
                           void (SendingControls::*set)(bool), const bool& state) {
    return actions->add_action_bool(
        name,
        [this, set, &state] {
            (this->*set)(!state);
            m_changed.emit();
        },
        false);
}

void SendingControls::set_send_as(SendAs mode) {
    // Stored first, so that whatever runs on the changes below already reads the new mode. Setting
    // the action's state does not activate it, so m_changed is not emitted from here.
    m_send_as = mode;
    m_send_as_action->set_state(
        Glib::Variant<Glib::ustring>::create(std::string(send_as_choice(mode).name)));
    show_send_as(mode);
    m_state.emit();
}

void SendingControls::show_send_as(SendAs mode) {
    // set_active_id() emits the box's "changed" at once, within the call, so the flag need only be
    // up around it.
    m_showing = true;
    m_send_as_box.set_active_id(std::string(send_as_choice(mode).name));
    m_showing = false;
    m_status.set_note("send-as", std::string(send_as_choice(mode).status));
}

void SendingControls::set_escapes_in_text(bool on) {
    m_escapes = on;
    // As in set_send_as(), the state is set without an activation: the check mark follows, and
    // m_changed stays silent.
    m_escapes_action->set_state(Glib::Variant<bool>::create(on));
    m_state.emit();
}

void SendingControls::set_typing(bool on) {
    m_typing = on;
    m_typing_action->set_state(Glib::Variant<bool>::create(on));
    m_state.emit();
}

void SendingControls::set_backspace_sends_bs(bool on) {
    m_backspace_bs = on;
    m_backspace_action->set_state(Glib::Variant<bool>::create(on));
    m_state.emit();
}

KeyChoices SendingControls::key_choices() const {
    // The ending comes from the same table of choices as the box and the menu, so Enter follows
    // the mode without a case for each.
    return {.enter = send_as_choice(m_send_as).ending, .backspace_sends_bs = m_backspace_bs};
}

Glib::RefPtr<Gio::Menu> SendingControls::menu_section() const {
    auto modes = Gio::Menu::create();
    for (const SendAsChoice& choice : send_as_choices()) {
        auto item = Gio::MenuItem::create(std::string(choice.label), "");
        // The action's state is a mode's name, and GTK marks the item whose target equals it:
        // these names must be the ones that set_send_as() puts in the state.
        item->set_action_and_target("win.send-as",
                                    Glib::Variant<Glib::ustring>::create(std::string(choice.name)));
        modes->append_item(item);
    }
    auto section = Gio::Menu::create();
    section->append_submenu("Send As", modes);
    // m_typing is read as the section is built, since the keys differ between the two ways of
    // typing.
    for (const CheckItem& check : check_items)
        section->append_item(menu_item(check.label, check.action, m_typing));
    return section;
}

void SendingControls::add_check_items(Gtk::Menu& menu) const {
    // From the same table as menu_section(), so both menus have these items in the same order.
    for (const CheckItem& check : check_items)
        menu.append(*popup_item(check.label, check.action, true, m_typing));
}

} // namespace vantle
