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
        raw->signal_clicked().connect([this, raw, i] {
            if (raw->get_active())
                m_port_chosen.emit(i);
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

} // namespace vantle
