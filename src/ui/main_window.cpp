#include "ui/main_window.hpp"

namespace vantle {

MainWindow::MainWindow(const PortTable& ports) {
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

    m_bar.set_homogeneous(true);
    m_bar.pack_start(m_send, false, true, 0);
    m_bar.pack_start(m_get, false, true, 0);
    m_bar.pack_start(m_none, true, true, 0);
    m_none.set_active(true);
    auto group = m_none.get_group();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        auto button = std::make_unique<Gtk::RadioButton>(group, ports[i].label);
        auto* raw = button.get();
        // GTK also emits "clicked" on the button being switched off; only the one that is now
        // active stands for the user's choice.
        // Typing then goes where the user expects, and not to the port buttons.
        raw->signal_clicked().connect([this, raw, i] {
            if (raw->get_active()) {
                m_port_chosen.emit(i);
                m_entry.grab_focus();
            }
        });
        if (!ports[i].tooltip.empty()) {
            raw->set_tooltip_text(ports[i].tooltip);
            if (auto* label = dynamic_cast<Gtk::Label*>(raw->get_child())) {
                label->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
                label->set_max_width_chars(24);
            }
        }
        m_bar.pack_start(*raw, true, true, 0);
        m_ports.push_back(std::move(button));
    }
    // "none" has no handler; a press of it only takes the focus back to the entry. Set from
    // the program (the port has gone), it leaves the focus where it is.
    m_none.signal_clicked().connect([this] {
        if (m_none.get_active() && m_none.is_focus())
            m_entry.grab_focus();
    });
    keep_arrow_keys_from_choosing();
    m_bar.set_hexpand(true);
    m_bar_table.attach(m_bar, 0, 0, 1, 1);
    m_layout.attach(m_bar_table, 0, 0, 1, 1);

    m_console.set_hexpand(true);
    m_console.set_vexpand(true);
    m_layout.attach(m_console, 0, 1, 1, 1);

    m_command_bar.pack_start(m_entry, true, true, 0);
    m_outer.pack_start(m_command_bar, false, false, 0);

    m_outer.pack_start(m_status, false, false, 0);
    // Messages show above everything else, where they are seen.
    m_outer.pack_start(m_messages.bar(), false, false, 0);
    m_outer.reorder_child(m_messages.bar(), 0);

    m_outer.show_all();
}

// GTK chooses a radio button as the arrow keys move the focus onto it, so a keyboard user going
// from "none" to the last port would open every port on the way, and a port that cannot be opened
// ends the program. Here the arrow keys only move the focus; Space, Enter or a click chooses.
void MainWindow::keep_arrow_keys_from_choosing() {
    std::vector<Gtk::RadioButton*> choices{&m_none};
    for (const auto& port : m_ports)
        choices.push_back(port.get());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        choices[i]->signal_focus().connect(
            [choices, i](Gtk::DirectionType direction) {
                if (!choices[i]->is_focus())
                    return false; // coming in from outside: GTK focuses the active one
                const std::size_t n = choices.size();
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
            },
            false);
    }
}

} // namespace vantle
