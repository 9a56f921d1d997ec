// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/console_app.hpp"

#include "link/port_catalogue.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <glib-unix.h>

namespace vantle {

namespace {

void on_get_clicked() {}

// Ended by the session (logout, Ctrl+C in its terminal, kill): leave as if the window had been
// closed, so the port still gets its settings back. Watched while the console runs, to its last
// close.
class EndSignals {
public:
    explicit EndSignals(std::function<void()> on_end) : m_on_end(std::move(on_end)) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            m_sources.push_back(g_unix_signal_add(signal, &on_end_signal, this));
    }
    ~EndSignals() {
        for (guint source : m_sources)
            g_source_remove(source);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    static gboolean on_end_signal(gpointer self) {
        static_cast<EndSignals*>(self)->m_on_end();
        return G_SOURCE_CONTINUE;
    }

    std::function<void()> m_on_end;
    std::vector<guint> m_sources;
};

} // namespace

Glib::RefPtr<Gtk::Application> make_application() {
    // Not unique: one console for each device on the bench, side by side.
    return Gtk::Application::create(VANTLE_APP_ID, Gio::APPLICATION_NON_UNIQUE);
}

PortTable port_table_for(const std::string& device) {
    PortTable ports = default_port_table();
    if (!device.empty())
        ports.push_back(device_port_entry(device));
    return ports;
}

std::vector<PortChoice> port_choices(const PortTable& ports) {
    std::vector<PortChoice> choices;
    for (const PortEntry& port : ports)
        choices.push_back({port.label, port.path});
    return choices;
}

ConsoleApp::ConsoleApp(PortTable ports, PortCatalogue* catalogue, std::size_t fixed_ports)
    : m_ports(std::move(ports)), m_window(port_choices(m_ports)), m_choosers(m_window),
      m_port(m_window),
      m_adapters(m_window, m_port, m_ports, std::min(fixed_ports, m_ports.size()), catalogue),
      m_history(m_window, m_port), m_record(m_window, m_choosers),
      m_transfer(m_window, m_port, m_choosers), m_save_text(m_window, m_choosers),
      m_settings(m_window), m_text(m_window, m_port) {
    m_window.set_icon_name(VANTLE_APP_ID);
    connect_sessions();
    connect_window();
    connect_line();
    connect_sending();
    show_status();
}

void ConsoleApp::keep(sigc::connection connection) {
    m_connections.emplace_back(std::move(connection));
}

void ConsoleApp::connect_sessions() {
    keep(m_port.signal_bytes().connect(
        [this](std::span<const std::uint8_t> bytes) { on_port_bytes(bytes); }));
    // What comes once a port opens again is a stream of its own: the terminal starts afresh.
    keep(m_port.signal_closed().connect([this] {
        m_transfer.end();
        m_window.console().restart_terminal();
        if (const std::string back = m_text.take_back(); !back.empty())
            m_window.messages().show("The port was closed before all the text was sent", back);
    }));
    keep(m_port.signal_gone().connect([this](PortSession::Gone& gone) {
        if (m_transfer.active())
            gone.also_ended =
                "The transfer of \"" + m_transfer.sending_name() + "\" ended with it. ";
        m_transfer.end();
        m_window.console().restart_terminal();
        gone.also_ended += m_text.take_back();
    }));
    keep(m_port.signal_status_changed().connect([this] { show_status(); }));
    // Shown while "Show What Is Sent" is on; never recorded.
    keep(m_port.signal_sent().connect(
        [this](std::span<const std::uint8_t> bytes) { m_window.console().show_sent(bytes); }));
    keep(m_transfer.signal_status_changed().connect([this] { show_status(); }));
}

void ConsoleApp::connect_window() {
    keep(m_window.get_button().signal_clicked().connect(&on_get_clicked));
    keep(m_window.send_button().signal_clicked().connect(
        [this] { m_transfer.open_file_chooser(); }));
    keep(m_window.transfer_window().stop_button().signal_clicked().connect(
        [this] { m_transfer.stop(); }));
    keep(m_window.signal_stop_sending().connect([this] {
        m_transfer.stop();
        m_text.stop();
    }));
    keep(m_window.command_entry().signal_activate().connect([this] {
        if (m_window.sending().send_as() == SendAs::command)
            m_history.on_command_entered();
        else
            m_text.on_text_entered();
    }));
    keep(m_window.signal_paste_refused().connect(
        [this](PasteRefusal::Refused refused) { m_history.on_paste_refused(refused); }));
    // Before the entry's own handling: Up and Down would otherwise move the focus away, onto the
    // port buttons.
    keep(m_window.command_entry().signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
            if (mods != 0)
                return false;
            switch (event->keyval) {
            case GDK_KEY_Up:
            case GDK_KEY_KP_Up:
                m_history.on_history_key(true);
                return true;
            case GDK_KEY_Down:
            case GDK_KEY_KP_Down:
                m_history.on_history_key(false);
                return true;
            default:
                return false;
            }
        },
        false));
    keep(m_window.signal_save_text().connect([this] { m_save_text.open_chooser(); }));
    keep(m_window.signal_record().connect([this] { m_record.on_record_chosen(); }));
    // The text record takes the text as the console read it: decoded once, and the same, with
    // the escape sequences left out.
    keep(m_window.console().signal_appended().connect(
        [this](const std::string& text) { m_record.record_text(text); }));
    keep(m_window.signal_files_dropped().connect(
        [this](const std::vector<std::string>& uris) { m_transfer.on_files_dropped(uris); }));
    keep(m_window.signal_port_chosen().connect([this](std::size_t index) {
        PortSession::Listed listed = m_adapters.listed_for(index); // may find it elsewhere
        m_port.select_port(m_ports[index].path, std::move(listed));
    }));
    keep(m_window.signal_listed_port_chosen().connect(
        [this](const std::string& key) { m_adapters.on_listed_port_chosen(key); }));
    keep(m_window.signal_name_adapter().connect([this] { m_adapters.on_name_adapter(); }));
    keep(m_window.signal_none_chosen().connect([this] { m_port.on_none_chosen(); }));
}

void ConsoleApp::connect_line() {
    keep(m_window.signal_dtr_chosen().connect(
        [this](bool raised) { m_port.modem_lines().set_dtr(raised); }));
    keep(m_window.signal_rts_chosen().connect(
        [this](bool raised) { m_port.modem_lines().set_rts(raised); }));
    keep(m_window.signal_break_chosen().connect([this] { m_port.modem_lines().send_break(); }));
}

void ConsoleApp::connect_sending() {
    keep(m_text.signal_line_sent().connect(
        [this](const std::string& typed) { m_history.remember(typed); }));
    keep(m_text.signal_waiting_changed().connect([this] { show_status(); }));
    keep(m_window.console().signal_typed().connect(
        [this](const std::string& bytes) { m_text.on_keys_typed(bytes); }));
    keep(m_window.console().signal_paste_refused().connect([this] { m_text.on_paste_refused(); }));
}

void ConsoleApp::on_port_bytes(std::span<const std::uint8_t> bytes) {
    // A transfer can end anywhere in the bytes: what follows its last reply is text again. A
    // transfer's replies are not the device's text: not shown, not recorded.
    bytes = bytes.subspan(m_transfer.feed(bytes));
    if (bytes.empty())
        return;
    m_record.record_bytes(bytes);
    m_window.console().append_bytes(bytes);
}

void ConsoleApp::show_status() {
    m_window.status().set_state(m_transfer.active() ? m_transfer.status_text()
                                                    : m_port.status_text());
    // "Stop Sending" stops a file and lines of text alike.
    m_window.show_sending(m_transfer.active() || m_text.waiting());
}

void ConsoleApp::open_start_device() {
    m_window.port_button(m_ports.size() - 1).set_active(true);
}

int ConsoleApp::run(const Glib::RefPtr<Gtk::Application>& application, bool open_device) {
    const EndSignals end_signals([this] {
        // The application ends with its last window; told again while the port closes, the
        // console waits for nothing more.
        if (m_window.get_visible())
            m_window.hide();
        else
            m_port.finish_closing();
    });
    // Only now: an end signal that comes as soon as the port is open still gives it back.
    if (open_device)
        open_start_device();
    m_window.set_focus(m_window.command_entry());
    // Shows the window and runs until it is closed. The transfer window and the dialogs are not
    // the application's, so they never keep it running.
    application->run(m_window);
    m_record.stop_recording();
    m_port.close_at_exit();
    return 0;
}

} // namespace vantle
