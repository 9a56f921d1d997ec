// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.hpp"

#include "ui/menu_items.hpp"
#include "ui/shortcuts.hpp"

#include <algorithm>

namespace vantle {

namespace {

// The console's own items, on the menu button and in the console's context menu.
struct MenuEntry {
    const char* label;
    const char* action;
};
std::vector<MenuEntry> console_items(bool recording) {
    return {{"Find…", "win.find"},
            {"Clear", "win.clear"},
            {"Save Text…", "win.save-text"},
            {recording ? "Stop Recording" : "Record to File…", "win.record"}};
}

// Check items, of actions with a state: on or off.
const MenuEntry view_items[] = {
    {"Show Control Codes", "win.show-control-codes"},
    {"Show Bytes in Hex", "win.show-hex"},
    {"Show Time", "win.show-time"},
    {"Show What Is Sent", "win.show-sent"},
    {"Carriage Return Returns to Line Start", "win.carriage-return-moves"},
};
// For the transfer whose window has been closed with "Ok"; it has no shortcut, so that no key
// typed into the command line can end a transfer.
const MenuEntry stop_sending_item{"Stop Sending", "win.stop-sending"};
// While an adapter from the "Other Port" list is open.
const MenuEntry name_adapter_item{"Name This Adapter /dev/vantle…", "win.name-adapter"};

// The line's own controls; "DTR" and "RTS" are check items, showing the lines' state.
struct LineItem {
    MenuEntry entry;
    bool check;
};
const LineItem line_items[] = {{{"DTR", "win.dtr"}, true},
                               {{"RTS", "win.rts"}, true},
                               {{"Send Break", "win.send-break"}, false}};

bool is_line_item(const Glib::ustring& label) {
    for (const LineItem& item : line_items)
        if (label == item.entry.label)
            return true;
    return false;
}

Glib::RefPtr<Gio::MenuItem> menu_item(const MenuEntry& entry, bool typing) {
    return vantle::menu_item(entry.label, entry.action, typing);
}

Gtk::MenuItem* popup_item(const MenuEntry& entry, bool check, bool typing) {
    return vantle::popup_item(entry.label, entry.action, check, typing);
}

// Drops of files arrive as a URI list; this info number tells them from other drops.
constexpr guint uri_list_info = 0x7572;

} // namespace

MainWindow::MainWindow(const std::vector<PortChoice>& ports) {
    set_title("Linux Vantle Console v" VANTLE_VERSION);
    set_size_request(750, 500);
    m_transfer.set_transient_for(*this);

    add(m_outer);
    m_inner.set_border_width(10);
    m_outer.pack_start(m_inner, true, true, 0);

    // Row 0: the button bar; row 1: the console; row 2 stays empty.
    m_layout.set_row_spacing(2);
    m_layout.set_column_spacing(2);
    m_inner.pack_start(m_layout, true, true, 0);

    m_bar.pack_start(m_send, false, true, 0);
    m_bar.pack_start(m_get, false, true, 0);
    m_bar.pack_start(m_port_group, true, true, 0);
    m_port_group.pack_start(m_none, true, true, 0);
    m_none.set_active(true);
    for (const PortChoice& choice : ports)
        add_port_button(choice);
    let_labels_shrink();
    m_none.signal_focus().connect(
        [this](Gtk::DirectionType direction) { return on_port_button_focus(m_none, direction); },
        false);
    build_other_port();
    // A press of "none" takes the focus back to the entry; set from the program, it leaves the
    // focus where it is.
    m_none.signal_clicked().connect([this] {
        if (!m_none.get_active())
            return;
        m_none_chosen.emit();
        if (m_none.is_focus())
            focus_command_line();
    });
    m_bar.set_hexpand(true);
    m_bar_table.attach(m_bar, 0, 0, 1, 1);
    // Beside the bar, not in it: the bar's buttons share its width.
    m_menu_button.set_image_from_icon_name("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON);
    m_menu_button.set_tooltip_text("Menu");
    // Reached with Tab, but a click leaves the keyboard where it was, in the command line.
    m_menu_button.set_focus_on_click(false);
    m_menu_button.set_margin_start(2);
    m_bar_table.attach(m_menu_button, 1, 0, 1, 1);
    m_layout.attach(m_bar_table, 0, 0, 1, 1);

    m_console_area.set_hexpand(true);
    m_console_area.set_vexpand(true);
    m_console_area.pack_start(m_find, false, false, 0);
    m_console_area.pack_start(m_console, true, true, 0);
    m_layout.attach(m_console_area, 0, 1, 1, 1);
    // Closing the find bar gives the keyboard back to the command line.
    m_find.signal_closed().connect([this] { focus_command_line(); });

    m_entry_box.set_visible_window(false);
    m_entry_box.add(m_entry);
    m_entry_box.signal_button_press_event().connect([this](GdkEventButton*) {
        if (m_sending.typing())
            activate("type-into-device");
        return true;
    });
    m_command_bar.pack_start(m_entry_box, true, true, 0);
    m_command_bar.pack_start(m_sending.send_as_box(), false, false, 0);
    m_command_bar.pack_start(m_sending.typing_toggle(), false, false, 0);
    m_sending.signal_state().connect([this] {
        m_console.set_key_choices(m_sending.key_choices());
        if (m_sending.typing() != m_console.typing())
            show_typing(m_sending.typing());
    });
    m_outer.pack_start(m_command_bar, false, false, 0);

    m_outer.pack_start(m_status, false, false, 0);
    // Messages show above everything else, where they are seen.
    m_outer.pack_start(m_messages.bar(), false, false, 0);
    m_outer.reorder_child(m_messages.bar(), 0);

    name_for_screen_readers();
    add_actions();
    build_menu();
    m_console.signal_populate_popup().connect(sigc::mem_fun(*this, &MainWindow::on_console_popup));

    // Files dropped anywhere on the window; the entry takes dropped text as before, but a file
    // dropped on it is a file to send, not text to type.
    const std::vector<Gtk::TargetEntry> uri_target = {
        Gtk::TargetEntry("text/uri-list", Gtk::TargetFlags(0), uri_list_info)};
    drag_dest_set(uri_target, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_COPY);
    auto on_drop = [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                          const Gtk::SelectionData& data, guint info, guint time) {
        if (info != uri_list_info)
            return false;
        std::vector<std::string> uris;
        for (const Glib::ustring& uri : data.get_uris())
            uris.push_back(uri.raw());
        context->drag_finish(!uris.empty(), false, time);
        if (!uris.empty())
            m_dropped.emit(std::move(uris));
        return true;
    };
    signal_drag_data_received().connect(
        [on_drop](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                  const Gtk::SelectionData& data, guint info,
                  guint time) { on_drop(context, x, y, data, info, time); });
    // A file manager offers a path as text too: the URI list comes first, or the entry would
    // take the path as typed text.
    GtkTargetList* entry_targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(entry_targets, gdk_atom_intern_static_string("text/uri-list"), 0,
                        uri_list_info);
    gtk_target_list_add_text_targets(entry_targets, 0);
    gtk_drag_dest_set_target_list(GTK_WIDGET(m_entry.gobj()), entry_targets);
    gtk_target_list_unref(entry_targets);
    m_entry.signal_drag_data_received().connect(
        [this, on_drop](const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                        const Gtk::SelectionData& data, guint info, guint time) {
            if (on_drop(context, x, y, data, info, time))
                g_signal_stop_emission_by_name(m_entry.gobj(), "drag-data-received");
        },
        false);

    // "Ok", or the window manager's close, while the focus in this window may still be on "Send".
    m_transfer_hidden = m_transfer.signal_hide().connect([this] { focus_command_line(); });

    m_outer.show_all();
}

// The bar gives a button less than its label's width only where the window is narrower than the
// bar's natural width; the label then ends in an ellipsis (a path loses its middle, which the
// port's tooltip still gives).
void MainWindow::let_labels_shrink() {
    for (Gtk::Button* button : {&m_send, &m_get})
        if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child()))
            label->set_ellipsize(Pango::ELLIPSIZE_END);
    // A port's own label: a path, whose middle goes first.
    if (auto* label = dynamic_cast<Gtk::Label*>(m_none.get_child()))
        label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
}

// Two text objects and a row of radio buttons say nothing by themselves.
void MainWindow::name_for_screen_readers() {
    m_console.canvas().get_accessible()->set_name("Device output");
    m_entry.get_accessible()->set_name("Command");
    m_menu_button.get_accessible()->set_name("Menu");
    AtkObject* group = gtk_widget_get_accessible(GTK_WIDGET(m_port_group.gobj()));
    atk_object_set_role(group, ATK_ROLE_PANEL);
    atk_object_set_name(group, "Port");
}

void MainWindow::add_port_button(const PortChoice& choice) {
    auto group = m_none.get_group();
    // Labelled by describe_port_button() alone: a label set again costs as much as the first.
    auto button = std::make_unique<Gtk::RadioButton>(group);
    Gtk::RadioButton& raw = *button;
    const std::size_t index = m_ports.size();
    // GTK also emits "clicked" on the button being switched off; only the one that is now
    // active stands for the user's choice.
    // Typing then goes where the user expects, and not to the port buttons.
    raw.signal_clicked().connect([this, &raw, index] {
        if (raw.get_active()) {
            m_port_chosen.emit(index);
            if (m_sending.typing())
                m_console.canvas().grab_focus();
            else
                m_entry.grab_focus();
        }
    });
    raw.signal_focus().connect(
        [this, &raw](Gtk::DirectionType direction) { return on_port_button_focus(raw, direction); },
        false);
    describe_port_button(raw, choice);
    if (auto* label = dynamic_cast<Gtk::Label*>(raw.get_child()))
        label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    m_port_group.pack_start(raw, true, true, 0);
    m_ports.push_back(std::move(button));
}

void MainWindow::describe_port_button(Gtk::RadioButton& button, const PortChoice& choice) {
    button.set_label(choice.label);
    if (!choice.node.empty()) {
        button.set_tooltip_text(choice.node);
        button.get_accessible()->set_description(choice.node);
    }
    // A label shortened from a long path is kept from widening the bar even so.
    if (auto* label = dynamic_cast<Gtk::Label*>(button.get_child()))
        label->set_max_width_chars(choice.label != choice.node ? 24 : -1);
}

std::size_t MainWindow::add_port_choice(const PortChoice& choice) {
    add_port_button(choice);
    m_ports.back()->show();
    return m_ports.size() - 1;
}

void MainWindow::set_port_choice(std::size_t index, const PortChoice& choice) {
    describe_port_button(*m_ports[index], choice);
}

void MainWindow::choose_port(std::size_t index) {
    Gtk::RadioButton& button = *m_ports[index];
    // set_active() emits nothing for the button that is active already.
    if (button.get_active())
        button.clicked();
    else
        button.set_active(true);
}

// GTK chooses a radio button as the arrow keys move the focus onto it, so a keyboard user going
// from "none" to the last port would open every port on the way, and a port that cannot be opened
// ends the program. Here the arrow keys only move the focus; Space, Enter or a click chooses.
bool MainWindow::on_port_button_focus(Gtk::RadioButton& button, Gtk::DirectionType direction) {
    if (!button.is_focus())
        return false; // coming in from outside: GTK focuses the active one
    std::vector<Gtk::RadioButton*> choices{&m_none};
    for (const auto& port : m_ports)
        choices.push_back(port.get());
    const std::size_t n = choices.size();
    const std::size_t i = static_cast<std::size_t>(
        std::find(choices.begin(), choices.end(), &button) - choices.begin());
    switch (direction) {
    case Gtk::DIR_LEFT:
    case Gtk::DIR_UP:
        choices[(i + n - 1) % n]->grab_focus();
        return true;
    case Gtk::DIR_RIGHT:
    case Gtk::DIR_DOWN:
        choices[(i + 1) % n]->grab_focus();
        return true;
    default:
        return false;
    }
}

void MainWindow::focus_command_line() {
    if (m_sending.typing())
        m_console.canvas().grab_focus();
    else
        m_entry.grab_focus_without_selecting();
}

void MainWindow::show_typing(bool on) {
    m_console.set_typing(on);
    m_entry.set_sensitive(!on);
    m_entry_box.set_above_child(on);
    if (on) {
        const std::string where = "Keys go to the device as they are typed: \"Type into the "
                                  "Device\" is on. Click here to type commands again.";
        m_entry_box.set_tooltip_text(where);
        m_entry.set_tooltip_text(where);
        m_entry.set_placeholder_text("Keys go to the device as they are typed");
    } else {
        m_entry_box.set_has_tooltip(false);
        m_entry.set_has_tooltip(false);
        m_entry.set_placeholder_text("");
        m_entry.grab_focus_without_selecting();
    }
    // The menus show the shortcuts of the keys as they are now.
    build_menu();
}

void MainWindow::build_other_port() {
    m_other_port.set_label("Other Port");
    m_other_port.set_tooltip_text("The serial ports present on this machine");
    // A menu rather than a popover: it changes in place while open, and reads as a list.
    m_other_port.set_use_popover(false);
    m_other_port.set_popup(m_other_menu);
    if (auto* label = dynamic_cast<Gtk::Label*>(m_other_port.get_child()))
        label->set_ellipsize(Pango::ELLIPSIZE_END);
    m_no_other_ports.set_sensitive(false);
    m_other_menu.append(m_no_other_ports);
    m_other_menu.show_all();
    m_bar.pack_start(m_other_port, true, true, 0);
}

Gtk::MenuItem* MainWindow::make_listed_item(const ListedChoice& choice) {
    auto* item = Gtk::make_managed<Gtk::MenuItem>(choice.label);
    // Chosen by its key, which stays the port's however the list changes meanwhile.
    item->signal_activate().connect([this, key = choice.key] { m_listed_chosen.emit(key); });
    describe_listed_item(*item, choice);
    item->show();
    return item;
}

void MainWindow::describe_listed_item(Gtk::MenuItem& item, const ListedChoice& choice) {
    item.set_label(choice.present ? choice.label : choice.label + " (unplugged)");
    item.set_sensitive(choice.present);
    if (choice.details.empty())
        gtk_widget_set_tooltip_text(GTK_WIDGET(item.gobj()), nullptr);
    else
        item.set_tooltip_text(choice.details);
    item.get_accessible()->set_description(choice.details);
}

void MainWindow::show_listed_ports(const std::vector<ListedChoice>& choices) {
    if (choices == m_listed)
        return;
    // Entries that stay keep their items, so that an open list keeps the one under the pointer
    // or the keyboard; the others go, and new ones come in where they belong.
    std::vector<Gtk::MenuItem*> items;
    for (const ListedChoice& choice : choices) {
        const auto kept = std::find_if(m_listed.begin(), m_listed.end(),
                                       [&choice](const auto& c) { return c.key == choice.key; });
        Gtk::MenuItem* item = nullptr;
        if (kept != m_listed.end()) {
            item = std::exchange(m_listed_items[kept - m_listed.begin()], nullptr);
            describe_listed_item(*item, choice);
        } else {
            item = make_listed_item(choice);
            m_other_menu.append(*item);
        }
        items.push_back(item);
    }
    for (Gtk::MenuItem* gone : m_listed_items)
        if (gone)
            gtk_widget_destroy(GTK_WIDGET(gone->gobj()));
    for (std::size_t i = 0; i < items.size(); ++i)
        m_other_menu.reorder_child(*items[i], static_cast<int>(i));
    m_listed = choices;
    m_listed_items = std::move(items);
    m_no_other_ports.set_visible(m_listed.empty());
}

void MainWindow::set_name_adapter_available(bool available) {
    m_name_adapter_action->set_enabled(available);
}

void MainWindow::show_adapter_rule(const std::string& explanation, const std::string& text) {
    if (!m_rule) {
        m_rule = std::make_unique<RuleDialog>();
        m_rule->set_transient_for(*this);
    }
    m_rule->show_rule(explanation, text);
}

MainWindow::~MainWindow() {
    // GtkWindow's own destruction, which runs after the member widgets are gone, would tell the
    // focus and default widgets that they lost their roles.
    unset_focus();
    unset_default();
}

void MainWindow::add_actions() {
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"find", [this] { m_find.open(); }},
        {"find-next", [this] { m_find.get_search_mode() ? m_find.next() : m_find.open(); }},
        {"find-previous", [this] { m_find.get_search_mode() ? m_find.previous() : m_find.open(); }},
        {"clear", [this] { m_console.clear(); }},
        {"save-text", [this] { m_save_text.emit(); }},
        {"record", [this] { m_record.emit(); }},
        {"zoom-in",
         [this] {
             m_console.zoom_in();
             m_view_changed.emit();
         }},
        {"zoom-out",
         [this] {
             m_console.zoom_out();
             m_view_changed.emit();
         }},
        {"zoom-reset",
         [this] {
             m_console.zoom_reset();
             m_view_changed.emit();
         }},
        {"shortcuts", [this] { show_shortcuts(); }},
        {"about", [this] { show_about(); }},
    };
    for (const auto& [name, run] : actions)
        m_actions->add_action(name, run);
    add_view_action("show-control-codes",
                    [this](bool on) { m_console.set_show_control_codes(on); });
    add_view_action("show-hex", [this](bool on) { m_console.set_show_hex(on); });
    add_view_action("show-time", [this](bool on) { m_console.set_show_time(on); });
    add_view_action("show-sent", [this](bool on) { m_console.set_show_sent(on); });
    add_view_action("carriage-return-moves",
                    [this](bool on) { m_console.set_carriage_return_moves(on); });
    m_stop_sending_action =
        m_actions->add_action("stop-sending", [this] { m_stop_sending.emit(); });
    m_stop_sending_action->set_enabled(false);
    m_name_adapter_action =
        m_actions->add_action("name-adapter", [this] { m_name_adapter.emit(); });
    m_name_adapter_action->set_enabled(false);
    add_line_actions();
    insert_action_group("win", m_actions);
}

void MainWindow::add_view_action(const char* name, std::function<void(bool)> apply) {
    auto action = Gio::SimpleAction::create_bool(name, false);
    action->signal_activate().connect([this, action, apply](const Glib::VariantBase&) {
        bool on = false;
        action->get_state(on);
        action->set_state(Glib::Variant<bool>::create(!on));
        apply(!on);
        m_view_changed.emit();
    });
    m_actions->add_action(action);
}

void MainWindow::set_view_state(const char* name, bool on) {
    auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(m_actions->lookup_action(name));
    action->set_state(Glib::Variant<bool>::create(on));
}

void MainWindow::set_show_control_codes(bool on) {
    set_view_state("show-control-codes", on);
    m_console.set_show_control_codes(on);
}

void MainWindow::set_show_hex(bool on) {
    set_view_state("show-hex", on);
    m_console.set_show_hex(on);
}

void MainWindow::set_show_time(bool on) {
    set_view_state("show-time", on);
    m_console.set_show_time(on);
}

void MainWindow::set_show_sent(bool on) {
    set_view_state("show-sent", on);
    m_console.set_show_sent(on);
}

void MainWindow::set_carriage_return_moves(bool on) {
    set_view_state("carriage-return-moves", on);
    m_console.set_carriage_return_moves(on);
}

void MainWindow::add_line_actions() {
    // Stateful, so that the items show the lines as check items; the state is the port's, set
    // by show_line(), never toggled by the action itself.
    m_dtr_action = m_actions->add_action_bool(
        "dtr", [this] { m_dtr_chosen.emit(!m_line.dtr); }, false);
    m_rts_action = m_actions->add_action_bool(
        "rts", [this] { m_rts_chosen.emit(!m_line.rts); }, false);
    m_break_action = m_actions->add_action("send-break", [this] { m_break_chosen.emit(); });
    for (const auto& action : {m_dtr_action, m_rts_action, m_break_action})
        action->set_enabled(false);
}

Glib::RefPtr<Gio::Menu> MainWindow::line_section() {
    auto line = Gio::Menu::create();
    for (const LineItem& item : line_items)
        line->append_item(menu_item(item.entry, m_sending.typing()));
    return line;
}

void MainWindow::show_line(const LineState& state) {
    m_line = state;
    m_dtr_action->set_state(Glib::Variant<bool>::create(state.dtr));
    m_rts_action->set_state(Glib::Variant<bool>::create(state.rts));
    m_dtr_action->set_enabled(state.available);
    m_rts_action->set_enabled(state.available);
    m_break_action->set_enabled(state.available && !state.breaking);
    if (Gtk::Menu* menu = m_menu_button.get_popup())
        show_line_tooltips(*menu);
}

void MainWindow::show_line_tooltips(Gtk::Menu& menu) {
    for (Gtk::Widget* child : menu.get_children()) {
        auto* item = dynamic_cast<Gtk::MenuItem*>(child);
        if (!item || !is_line_item(item->get_label()))
            continue;
        if (m_line.available || m_line.unavailable.empty())
            gtk_widget_set_tooltip_text(GTK_WIDGET(item->gobj()), nullptr);
        else
            item->set_tooltip_text(m_line.unavailable);
    }
}

void MainWindow::build_menu() {
    m_console_items = Gio::Menu::create();
    for (const MenuEntry& entry : console_items(m_recording))
        m_console_items->append_item(menu_item(entry, m_sending.typing()));
    m_view_items = Gio::Menu::create();
    for (const MenuEntry& entry : view_items)
        m_view_items->append_item(menu_item(entry, m_sending.typing()));
    auto about = Gio::Menu::create();
    about->append_item(menu_item({"Keyboard Shortcuts", "win.shortcuts"}, m_sending.typing()));
    about->append_item(menu_item({"About Vantle Console", "win.about"}, m_sending.typing()));
    auto transfer = Gio::Menu::create();
    transfer->append_item(menu_item(stop_sending_item, m_sending.typing()));
    m_menu = Gio::Menu::create();
    m_menu->append_section(m_console_items);
    m_menu->append_section(m_view_items);
    m_menu->append_section(m_sending.menu_section());
    m_menu->append_section(transfer);
    m_menu->append_section("Line", line_section());
    auto adapter = Gio::Menu::create();
    adapter->append_item(menu_item(name_adapter_item, m_sending.typing()));
    m_menu->append_section(adapter);
    m_menu->append_section(about);
    // A menu rather than a popover: it shows each item's shortcut. Said before the model is
    // given, or the button builds a popover from the model first, only to replace it.
    m_menu_button.set_use_popover(false);
    m_menu_button.set_menu_model(m_menu);
}

void MainWindow::show_recording(bool recording) {
    m_recording = recording;
    const int last = m_console_items->get_n_items() - 1;
    m_console_items->remove(last);
    m_console_items->append_item(menu_item(console_items(recording).back(), m_sending.typing()));
}

void MainWindow::show_sending(bool sending) {
    m_stop_sending_action->set_enabled(sending);
}

void MainWindow::on_console_popup(Gtk::Menu* menu) {
    const bool typing = m_sending.typing();
    // As on the menu button: the console's items, the view's, the transfer's, the line's, then
    // the adapter's.
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    for (const MenuEntry& entry : console_items(m_recording))
        menu->append(*popup_item(entry, false, typing));
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    for (const MenuEntry& entry : view_items)
        menu->append(*popup_item(entry, true, typing));
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    m_sending.add_check_items(*menu);
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    menu->append(*popup_item(stop_sending_item, false, typing));
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    for (const LineItem& item : line_items)
        menu->append(*popup_item(item.entry, item.check, typing));
    menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
    menu->append(*popup_item(name_adapter_item, false, typing));
    show_line_tooltips(*menu);
    menu->show_all();
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
    // Before the focus widget, so the shortcuts work while typing in the entry too.
    const bool typing = m_sending.typing();
    if (const char* action = action_for_key(event->keyval, GdkModifierType(event->state), typing)) {
        m_actions->activate_action(std::string(action).substr(std::string("win.").size()));
        return true;
    }
    // Every other key is the device's: none may work a mnemonic, or move the focus.
    if (typing && m_console.canvas().has_focus() && gtk_window_propagate_key_event(gobj(), event))
        return true;
    return Gtk::Window::on_key_press_event(event);
}

void MainWindow::show_shortcuts() {
    if (!m_shortcuts) {
        auto builder = Gtk::Builder::create_from_string(shortcuts_window_ui());
        Gtk::ShortcutsWindow* window = nullptr;
        builder->get_widget("shortcuts", window);
        m_shortcuts.reset(window);
        m_shortcuts->set_transient_for(*this);
        // Closing only hides it, for the next time.
        m_shortcuts->signal_delete_event().connect([this](GdkEventAny*) {
            m_shortcuts->hide();
            return true;
        });
    }
    // The keys as they are now come first.
    m_shortcuts->set_property("section-name",
                              Glib::ustring(m_sending.typing() ? "typing" : "commands"));
    m_shortcuts->present();
}

void MainWindow::show_about() {
    if (!m_about) {
        m_about = std::make_unique<Gtk::AboutDialog>();
        m_about->set_transient_for(*this);
        m_about->set_modal(false);
        m_about->set_program_name("Vantle Console");
        m_about->set_version(VANTLE_VERSION);
        m_about->set_comments("A console for the Vantle device on a serial line: its text, "
                              "commands to it, and files sent to it.");
        m_about->set_logo_icon_name(VANTLE_APP_ID);
        m_about->set_copyright("© 2026 The Vantle Console developers");
        m_about->set_license_type(Gtk::LICENSE_GPL_3_0);
        m_about->signal_response().connect([this](int) { m_about->hide(); });
    }
    m_about->present();
}

} // namespace vantle
