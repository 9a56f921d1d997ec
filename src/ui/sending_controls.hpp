// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How what the user types goes to the device: "Send as" beside the command line (a device
// command, the default, or text with a line ending of its choice) and "Escapes in Text". Each is
// an action of the window ("win.send-as", "win.escapes-in-text"), so that the menu shows it too.
// Set from the program, nothing is emitted; the user's choice emits signal_changed() once in
// effect. The status line names a text mode.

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
    sigc::signal<void()>& signal_changed() { return m_changed; }

    // The menu's items of them: "Send As" with a choice of each mode, "Escapes in Text".
    Glib::RefPtr<Gio::Menu> menu_section() const;

private:
    void show_send_as(SendAs mode);

    Glib::RefPtr<Gio::SimpleAction> m_send_as_action;
    Glib::RefPtr<Gio::SimpleAction> m_escapes_action;
    Gtk::ComboBoxText m_send_as_box;
    StatusLine& m_status;
    SendAs m_send_as = SendAs::command;
    bool m_escapes = false;
    bool m_showing = false; // the box is being set to the choice, not chosen by the user
    sigc::signal<void()> m_changed;
};

} // namespace vantle
