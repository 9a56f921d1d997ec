#include "ui/transfer_window.hpp"

namespace vantle {

TransferWindow::TransferWindow() {
    set_title("Sending file");
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);

    m_grid.set_row_spacing(3);
    m_label.set_hexpand(true);
    m_label.set_vexpand(true);
    m_progress.set_hexpand(true);
    m_progress.set_vexpand(true);
    // "Ok" keeps its natural size in the middle of its cell, neither filling nor expanding.
    m_ok.set_halign(Gtk::ALIGN_CENTER);
    m_ok.set_valign(Gtk::ALIGN_CENTER);
    m_grid.attach(m_label, 0, 0, 1, 1);
    m_grid.attach(m_progress, 0, 1, 1, 1);
    m_grid.attach(m_ok, 0, 2, 1, 1);
    add(m_grid);
    m_grid.show_all();

    m_ok.signal_clicked().connect([this] { hide(); });
}

bool TransferWindow::on_delete_event(GdkEventAny*) {
    hide();
    return true;
}

} // namespace vantle
