// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How what the user types goes to the device: "Send as" beside the command line (a device
// command, the default, or text with a line ending of its choice), "Escapes in Text", "Type into
// the Device" (a toggle beside the command line, every key then going to the device as typed) and
// "Backspace Sends BS". Each is an action of the window ("win.send-as", "win.escapes-in-text",
// "win.type-into-device", "win.backspace-sends-bs"), so that the menu shows it too. Set from the
// program, only signal_state() is emitted; the user's choice also emits signal_changed() once in
// effect. The status line names a text mode.

#include "protocol/key_bytes.hpp"
#include "protocol/send_as.hpp"
#include "ui/status_line.hpp"

#include <gtkmm.h>

namespace vantle {

class SendingControls {
public:
    SendingControls(const Glib::RefPtr<Gio::SimpleActionGroup>& actions, StatusLine& status);
    SendingControls(const SendingControls&) = delete;
    SendingControls& operator=(const SendingControls&) = delete;

    // The "Send as" choice, for the command bar.
    Gtk::ComboBoxText& send_as_box() { return m_send_as_box; }
    SendAs send_as() const { return m_send_as; }
    void set_send_as(SendAs mode);
    bool escapes_in_text() const { return m_escapes; }
    void set_escapes_in_text(bool on);
    // The toggle of "Type into the Device", for the command bar.
    Gtk::ToggleButton& typing_toggle() { return m_typing_toggle; }
    bool typing() const { return m_typing; }
    void set_typing(bool on);
    bool backspace_sends_bs() const { return m_backspace_bs; }
    void set_backspace_sends_bs(bool on);
    // Enter's bytes (a text mode's ending, or CR) and Backspace's, as chosen.
    KeyChoices key_choices() const;

    // The user changed one of them.
    sigc::signal<void()>& signal_changed() { return m_changed; }
    // Any of them changed, by the user or from the program.
    sigc::signal<void()>& signal_state() { return m_state; }

    // The menu's items of them: "Send As" with a choice of each mode, then the check items.
    Glib::RefPtr<Gio::Menu> menu_section() const;
    // The check items, with their shortcuts, for the console's context menu.
    void add_check_items(Gtk::Menu& menu) const;

private:
    void show_send_as(SendAs mode);
    // A check item's action, which the user toggles and the program sets.
    Glib::RefPtr<Gio::SimpleAction> add_check(const Glib::RefPtr<Gio::SimpleActionGroup>& actions,
                                              const char* name, void (SendingControls::*set)(bool),
                                              const bool& state);

    Glib::RefPtr<Gio::SimpleAction> m_send_as_action;
    Glib::RefPtr<Gio::SimpleAction> m_escapes_action;
    Glib::RefPtr<Gio::SimpleAction> m_typing_action;
    Glib::RefPtr<Gio::SimpleAction> m_backspace_action;
    Gtk::ComboBoxText m_send_as_box;
    Gtk::ToggleButton m_typing_toggle;
    StatusLine& m_status;
    SendAs m_send_as = SendAs::command;
    bool m_escapes = false;
    bool m_typing = false;
    bool m_backspace_bs = false;
    bool m_showing = false; // the box is being set to the choice, not chosen by the user
    sigc::signal<void()> m_changed;
    sigc::signal<void()> m_state;
};

} // namespace vantle
