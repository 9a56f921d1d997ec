#pragma once

#include "link/port_table.hpp"
#include "ui/console_view.hpp"
#include "ui/find_bar.hpp"
#include "ui/message_center.hpp"
#include "ui/status_line.hpp"
#include "ui/transfer_window.hpp"

#include <cstddef>
#include <gtkmm.h>
#include <memory>
#include <string>
#include <vector>

namespace vantle {

// The console's one window: "Send", "Get", the port chooser, a menu button, the console view and
// the command entry. It only shows and reports; what a control does is wired up by the
// application. The menu's items are actions of the window ("win.clear", ...), on the menu button,
// in the console's context menu and on their keyboard shortcuts.
class MainWindow : public Gtk::Window {
public:
    explicit MainWindow(const PortTable& ports);
    ~MainWindow() override;

    // Emitted with the port's index in the table when its button is pressed and is now the
    // active one; pressing the active button again emits it again.
    sigc::signal<void(std::size_t)>& signal_port_chosen() { return m_port_chosen; }
    // "Save Text…" and "Record to File…" / "Stop Recording" were chosen.
    sigc::signal<void()>& signal_save_text() { return m_save_text; }
    sigc::signal<void()>& signal_record() { return m_record; }
    // Files were dropped onto the window, as URIs.
    sigc::signal<void(std::vector<std::string>)>& signal_files_dropped() { return m_dropped; }

    // Runs the window's action `name` (without "win."), as its menu item would.
    void activate(const std::string& name) { m_actions->activate_action(name); }
    // The record menu item says "Stop Recording" while `recording`.
    void show_recording(bool recording);
    // Emitted when "none" becomes the active button, by a press or from the program.
    sigc::signal<void()>& signal_none_chosen() { return m_none_chosen; }

    Gtk::Button& send_button() { return m_send; }
    Gtk::Button& get_button() { return m_get; }
    Gtk::RadioButton& none_button() { return m_none; }
    Gtk::RadioButton& port_button(std::size_t index) { return *m_ports[index]; }
    std::size_t port_count() const { return m_ports.size(); }
    Gtk::Entry& command_entry() { return m_entry; }
    Gtk::MenuButton& menu_button() { return m_menu_button; }
    Glib::RefPtr<Gio::Menu> menu() { return m_menu; }
    // The "Keyboard Shortcuts" and "About" windows, once they have been asked for.
    Gtk::Window* shortcuts_window() { return m_shortcuts.get(); }
    Gtk::AboutDialog* about_dialog() { return m_about.get(); }
    ConsoleView& console() { return m_console; }
    FindBar& find_bar() { return m_find; }
    TransferWindow& transfer_window() { return m_transfer; }
    MessageCenter& messages() { return m_messages; }
    StatusLine& status() { return m_status; }

    // Puts the port chooser back on "none" without asking for any port.
    void show_no_port() { m_none.set_active(true); }

private:
    void keep_arrow_keys_from_choosing();
    bool on_key_press_event(GdkEventKey* event) override;
    void add_actions();
    void build_menu();
    void on_console_popup(Gtk::Menu* menu);
    void show_shortcuts();
    void show_about();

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
    Gtk::MenuButton m_menu_button;
    Glib::RefPtr<Gio::Menu> m_menu;
    Glib::RefPtr<Gio::Menu> m_console_items;
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions;
    bool m_recording = false;
    std::unique_ptr<Gtk::Window> m_shortcuts;
    std::unique_ptr<Gtk::AboutDialog> m_about;
    Gtk::Box m_console_area{Gtk::ORIENTATION_VERTICAL, 0};
    ConsoleView m_console;
    FindBar m_find{m_console};
    Gtk::Box m_command_bar{Gtk::ORIENTATION_HORIZONTAL, 0};
    Gtk::Entry m_entry;
    StatusLine m_status;
    MessageCenter m_messages;
    sigc::signal<void(std::size_t)> m_port_chosen;
    sigc::signal<void()> m_save_text;
    sigc::signal<void()> m_record;
    sigc::signal<void(std::vector<std::string>)> m_dropped;
    sigc::signal<void()> m_none_chosen;
};

} // namespace vantle
