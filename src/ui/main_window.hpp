// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/button_bar.hpp"
#include "ui/console_view.hpp"
#include "ui/find_bar.hpp"
#include "ui/message_center.hpp"
#include "ui/paste_refusal.hpp"
#include "ui/rule_dialog.hpp"
#include "ui/scoped_connection.hpp"
#include "ui/sending_controls.hpp"
#include "ui/status_line.hpp"
#include "ui/transfer_window.hpp"

#include <cstddef>
#include <gtkmm.h>
#include <memory>
#include <string>
#include <vector>

namespace vantle {

// A port button: its label, and the node it opens, which its tooltip and its description for
// screen readers give.
struct PortChoice {
    std::string label;
    std::string node{};
};

// An entry of the "Other Port" list: a port present, or one that the console waits for, greyed
// out. `key` tells the entry when it is chosen and as the list changes.
struct ListedChoice {
    std::string key;
    std::string label;
    std::string details; // the tooltip, and the description for screen readers
    bool present = true;
    bool operator==(const ListedChoice&) const = default;
};

// What the "Line" items show: DTR and RTS as the port has them, and whether they and "Send
// Break" can be chosen at all; when not, `unavailable` says why, in their tooltips.
struct LineState {
    bool available = false;
    bool dtr = false;
    bool rts = false;
    bool breaking = false; // a break is on, or about to be: "Send Break" waits for its end
    std::string unavailable;
};

// The console's one window: "Send", "Get", the port chooser, a menu button, the console view and
// the command entry. It only shows and reports; what a control does is wired up by the
// application. The menu's items are actions of the window ("win.clear", ...), on the menu button,
// in the console's context menu and on their keyboard shortcuts.
class MainWindow : public Gtk::Window {
public:
    explicit MainWindow(const std::vector<PortChoice>& ports);
    ~MainWindow() override;

    // Emitted with the port's index among the choices when its button is pressed and is now the
    // active one; pressing the active button again emits it again.
    sigc::signal<void(std::size_t)>& signal_port_chosen() { return m_port_chosen; }
    // "Save Text…" and "Record to File…" / "Stop Recording" were chosen.
    sigc::signal<void()>& signal_save_text() { return m_save_text; }
    sigc::signal<void()>& signal_record() { return m_record; }
    // Files were dropped onto the window, as URIs.
    sigc::signal<void(std::vector<std::string>)>& signal_files_dropped() { return m_dropped; }

    // Runs the window's action `name` (without "win."), as its menu item would.
    void activate(const std::string& name) { m_actions->activate_action(name); }
    // The check items of the console's view: "Show Control Codes", "Show Bytes in Hex", "Show
    // Time", "Show What Is Sent" and "Carriage Return Returns to Line Start". Set from the
    // program, nothing is emitted; the user's choice in a menu or by its shortcut, and a zoom,
    // emit signal_view_changed() once in effect.
    void set_show_control_codes(bool on);
    void set_show_hex(bool on);
    void set_show_time(bool on);
    void set_show_sent(bool on);
    void set_carriage_return_moves(bool on);
    sigc::signal<void()>& signal_view_changed() { return m_view_changed; }
    // The record menu item says "Stop Recording" while `recording`.
    void show_recording(bool recording);
    // "Stop Sending" can be chosen only while `sending`; it then emits signal_stop_sending(), as
    // the transfer window's "Stop" does, also once that window is closed.
    void show_sending(bool sending);
    sigc::signal<void()>& signal_stop_sending() { return m_stop_sending; }
    // A paste into the command entry, or any insertion, was refused: the entry's text would have
    // had more than PasteRefusal::buffer_bytes, or a zero byte would have cut it. The entry keeps
    // what it had.
    sigc::signal<void(PasteRefusal::Refused)>& signal_paste_refused() {
        return m_paste_refusal.signal_refused();
    }
    // A port button more, after the others, for a port chosen from the "Other Port" list where
    // no DEVICE had one; returns its index. set_port_choice() gives a button another port.
    std::size_t add_port_choice(const PortChoice& choice);
    void set_port_choice(std::size_t index, const PortChoice& choice);
    // Presses port button `index` as the user would, also when it is the active one already.
    void choose_port(std::size_t index);

    // The "Other Port" list, in the order given; an open list changes in place.
    void show_listed_ports(const std::vector<ListedChoice>& choices);
    const std::vector<ListedChoice>& listed_ports() const { return m_listed; }
    // Emitted with the key of the entry chosen.
    sigc::signal<void(std::string)>& signal_listed_port_chosen() { return m_listed_chosen; }
    Gtk::MenuButton& other_port_button() { return m_other_port; }
    Gtk::Menu& other_port_menu() { return m_other_menu; }
    // "Name This Adapter /dev/vantle…" in the menus, which can be chosen only while `available`.
    void set_name_adapter_available(bool available);
    bool name_adapter_available() const { return m_name_adapter_action->get_enabled(); }
    sigc::signal<void()>& signal_name_adapter() { return m_name_adapter; }
    // The window that shows a udev rule and how to install it, with a Copy button.
    void show_adapter_rule(const std::string& explanation, const std::string& text);
    RuleDialog* adapter_rule_dialog() { return m_rule.get(); }

    // Emitted when "none" becomes the active button, by a press or from the program.
    sigc::signal<void()>& signal_none_chosen() { return m_none_chosen; }

    // The "Line" section. "DTR" and "RTS" emit the state asked for, and "Send Break" its
    // signal; what the items show changes only through show_line(), so a line the port would
    // not set is not shown set.
    void show_line(const LineState& state);
    const LineState& line_state() const { return m_line; }
    sigc::signal<void(bool)>& signal_dtr_chosen() { return m_dtr_chosen; }
    sigc::signal<void(bool)>& signal_rts_chosen() { return m_rts_chosen; }
    sigc::signal<void()>& signal_break_chosen() { return m_break_chosen; }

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
    // "Send as" and the other ways of sending what is typed.
    SendingControls& sending() { return m_sending; }

    // Puts the port chooser back on "none" without asking for any port.
    void show_no_port() { m_none.set_active(true); }
    // The keyboard goes back to the command line, with what is typed there left as it is; when
    // another window closes, the main window's own focus comes back there. While the keyboard
    // types into the device, it goes back to the view instead.
    void focus_command_line();

private:
    // Makes the radio button of `choice`, after the others.
    void add_port_button(const PortChoice& choice);
    void describe_port_button(Gtk::RadioButton& button, const PortChoice& choice);
    // The arrow keys move the focus among the port buttons without choosing.
    bool on_port_button_focus(Gtk::RadioButton& button, Gtk::DirectionType direction);
    void let_labels_shrink();
    void build_other_port();
    Gtk::MenuItem* make_listed_item(const ListedChoice& choice);
    void describe_listed_item(Gtk::MenuItem& item, const ListedChoice& choice);
    void name_for_screen_readers();
    bool on_key_press_event(GdkEventKey* event) override;
    void add_actions();
    void add_view_action(const char* name, std::function<void(bool)> apply);
    void set_view_state(const char* name, bool on);
    void build_menu();
    void on_console_popup(Gtk::Menu* menu);
    void add_line_actions();
    Glib::RefPtr<Gio::Menu> line_section();
    // The tooltips of the line's items in `menu`, which say why they cannot be chosen.
    void show_line_tooltips(Gtk::Menu& menu);
    void show_shortcuts();
    void show_about();
    // "Type into the Device" came on or went off: the command line is greyed, or not.
    void show_typing(bool on);

    // Built before the main window's own widgets, so it exists from the start.
    TransferWindow m_transfer;

    Gtk::Box m_outer{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box m_inner{Gtk::ORIENTATION_VERTICAL, 10};
    Gtk::Grid m_layout;
    Gtk::Grid m_bar_table;
    ButtonBar m_bar;
    ButtonBar m_port_group; // among the bar's buttons
    Gtk::Button m_send{"Send"};
    Gtk::Button m_get{"Get"};
    Gtk::RadioButton m_none{"none"};
    std::vector<std::unique_ptr<Gtk::RadioButton>> m_ports;
    Gtk::MenuButton m_other_port;
    Gtk::Menu m_other_menu;
    Gtk::MenuItem m_no_other_ports{"No other serial ports"};
    std::vector<ListedChoice> m_listed;
    std::vector<Gtk::MenuItem*> m_listed_items; // in the menu, one per entry of m_listed
    sigc::signal<void(std::string)> m_listed_chosen;
    Glib::RefPtr<Gio::SimpleAction> m_name_adapter_action;
    sigc::signal<void()> m_name_adapter;
    std::unique_ptr<RuleDialog> m_rule;
    Gtk::MenuButton m_menu_button;
    Glib::RefPtr<Gio::Menu> m_menu;
    Glib::RefPtr<Gio::Menu> m_console_items;
    Glib::RefPtr<Gio::Menu> m_view_items;
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions = Gio::SimpleActionGroup::create();
    Glib::RefPtr<Gio::SimpleAction> m_stop_sending_action;
    bool m_recording = false;
    std::unique_ptr<Gtk::Window> m_shortcuts;
    std::unique_ptr<Gtk::AboutDialog> m_about;
    Gtk::Box m_console_area{Gtk::ORIENTATION_VERTICAL, 0};
    ConsoleView m_console;
    FindBar m_find{m_console};
    Gtk::Box m_command_bar{Gtk::ORIENTATION_HORIZONTAL, 0};
    // Over the entry while it is greyed: a click there types commands again.
    Gtk::EventBox m_entry_box;
    Gtk::Entry m_entry;
    PasteRefusal m_paste_refusal{m_entry};
    StatusLine m_status;
    MessageCenter m_messages;
    SendingControls m_sending{m_actions, m_status};
    sigc::signal<void(std::size_t)> m_port_chosen;
    sigc::signal<void()> m_save_text;
    sigc::signal<void()> m_record;
    sigc::signal<void(std::vector<std::string>)> m_dropped;
    sigc::signal<void()> m_none_chosen;
    sigc::signal<void()> m_stop_sending;
    sigc::signal<void()> m_view_changed;
    Glib::RefPtr<Gio::SimpleAction> m_dtr_action;
    Glib::RefPtr<Gio::SimpleAction> m_rts_action;
    Glib::RefPtr<Gio::SimpleAction> m_break_action;
    LineState m_line;
    sigc::signal<void(bool)> m_dtr_chosen;
    sigc::signal<void(bool)> m_rts_chosen;
    sigc::signal<void()> m_break_chosen;
    // Last: let go before the widgets it refers to, as the transfer window hides on its way out.
    ScopedConnection m_transfer_hidden;
};

} // namespace vantle
