// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console: its window and its sessions, and which session hears which signal. What a
// control or the device sets off is the business of the session whose state it changes; here
// is only who listens to whom.

#include "app/adapter_session.hpp"
#include "app/file_choosers.hpp"
#include "app/history_session.hpp"
#include "app/port_session.hpp"
#include "app/record_session.hpp"
#include "app/save_text_session.hpp"
#include "app/text_send_session.hpp"
#include "app/transfer_session.hpp"
#include "app/view_settings_session.hpp"
#include "link/port_table.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <cstdint>
#include <glibmm.h>
#include <gtkmm.h>
#include <span>
#include <string>
#include <vector>

namespace vantle {

// The program's application object; make it before any widget.
Glib::RefPtr<Gtk::Application> make_application();

// The fixed ports, and after them `device` (from the command line) when it is not empty.
PortTable port_table_for(const std::string& device);

// The port buttons' labels and nodes, in the table's order.
std::vector<PortChoice> port_choices(const PortTable& ports);

class ConsoleApp {
public:
    // Builds the transfer window and the main window for `ports` and connects every control to
    // its handler. The window is not shown yet. The "Other Port" list shows the ports of
    // `catalogue` (none without one); a port chosen there takes the place of the DEVICE entry,
    // the one after the first `fixed_ports` of the table (all of them by default).
    explicit ConsoleApp(PortTable ports, PortCatalogue* catalogue = nullptr,
                        std::size_t fixed_ports = SIZE_MAX);
    // The sessions' handlers point at the sessions, and the window's at this object.
    ConsoleApp(const ConsoleApp&) = delete;
    ConsoleApp& operator=(const ConsoleApp&) = delete;

    // Chooses the last port of the table, the device named on the command line, as a press of
    // its button does.
    void open_start_device();
    // Shows the main window with the focus in the command entry, runs the application until the
    // window is closed, then gives the open port its earlier settings back. Returns the exit
    // status. With `open_device`, first opens the device named on the command line.
    int run(const Glib::RefPtr<Gtk::Application>& application, bool open_device = false);

    MainWindow& window() { return m_window; }
    FileChoosers& choosers() { return m_choosers; }
    PortSession& port() { return m_port; }
    HistorySession& history() { return m_history; }
    RecordSession& record() { return m_record; }
    TransferSession& transfer() { return m_transfer; }
    SaveTextSession& save_text() { return m_save_text; }
    AdapterSession& adapters() { return m_adapters; }
    ViewSettingsSession& settings() { return m_settings; }
    TextSendSession& text_sending() { return m_text; }

private:
    void connect_window();
    void connect_sessions();
    void connect_line();
    void connect_sending();
    void keep(sigc::connection connection);
    // Bytes from the device, in order: during a transfer its replies, otherwise console text.
    void on_port_bytes(std::span<const std::uint8_t> bytes);
    // Puts the state of the port, or the transfer that is on, into the status line.
    void show_status();

    PortTable m_ports;
    // First, so that it goes last: every session refers to it.
    MainWindow m_window;
    FileChoosers m_choosers;
    PortSession m_port;
    AdapterSession m_adapters;
    HistorySession m_history;
    RecordSession m_record;
    TransferSession m_transfer;
    SaveTextSession m_save_text;
    ViewSettingsSession m_settings;
    TextSendSession m_text;
    // Last, so that no handler of this object runs while the members above go.
    std::vector<ScopedConnection> m_connections;
};

} // namespace vantle
