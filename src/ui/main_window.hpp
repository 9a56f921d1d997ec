#pragma once

#include "link/port_table.hpp"
#include "ui/console_view.hpp"
#include "ui/message_center.hpp"
#include "ui/status_line.hpp"
#include "ui/transfer_window.hpp"

#include <cstddef>
#include <gtkmm.h>
#include <memory>
#include <vector>

namespace vantle {

// The console's one window: "Send", "Get", the port chooser, the console view and the command
// entry. It only shows and reports; what a control does is wired up by the application.
class MainWindow : public Gtk::Window {
public:
    explicit MainWindow(const PortTable& ports);

    // Emitted with the port's index in the table when its button is pressed and is now the
    // active one; pressing the active button again emits it again.
    sigc::signal<void(std::size_t)>& signal_port_chosen() { return m_port_chosen; }

    Gtk::Button& send_button() { return m_send; }
    Gtk::Button& get_button() { return m_get; }
    Gtk::RadioButton& none_button() { return m_none; }
    Gtk::RadioButton& port_button(std::size_t index) { return *m_ports[index]; }
    std::size_t port_count() const { return m_ports.size(); }
    Gtk::Entry& command_entry() { return m_entry; }
    ConsoleView& console() { return m_console; }
    TransferWindow& transfer_window() { return m_transfer; }
    MessageCenter& messages() { return m_messages; }
    StatusLine& status() { return m_status; }

    // Puts the port chooser back on "none" without asking for any port.
    void show_no_port() { m_none.set_active(true); }

private:
    void keep_arrow_keys_from_choosing();

    // Built before the main window's own widgets, so it exists from the start.
    TransferWindow m_transfer;

    Gtk::Box m_outer{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box m_inner{Gtk::ORIENTATION_VERTICAL, 10};
    Gtk::Grid m_layout;
    Gtk::Grid m_bar_table;
    Gtk::Box m_bar{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Button m_send{"Send"};
    Gtk::Button m_get{"Get"};
    Gtk::RadioButton m_none{"none"};
    std::vector<std::unique_ptr<Gtk::RadioButton>> m_ports;
    ConsoleView m_console;
    Gtk::Box m_command_bar{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Entry m_entry;
    StatusLine m_status;
    MessageCenter m_messages;
    sigc::signal<void(std::size_t)> m_port_chosen;
};

} // namespace vantle
