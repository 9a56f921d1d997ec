// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/transfer_window.hpp"

namespace vantle {

namespace {

// Past this a name is shortened, so a long one cannot widen the window past the screen.
constexpr int name_chars = 60;

} // namespace

TransferWindow::TransferWindow() {
    set_title("Sending file");
    set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);

    m_grid.set_row_spacing(3);
    m_label.set_hexpand(true);
    m_label.set_vexpand(true);
    m_label.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
    m_label.set_max_width_chars(name_chars);
    // Room for a whole line from the start, so the window does not grow as its figures change.
    m_line.set_width_chars(48);
    m_progress.set_hexpand(true);
    m_progress.set_vexpand(true);
    m_progress.get_accessible()->set_name("Progress");
    // Screen readers read the line as part of the bar.
    m_progress.get_accessible()->add_relationship(Atk::RELATION_DESCRIBED_BY,
                                                  m_line.get_accessible());
    m_line.get_accessible()->add_relationship(Atk::RELATION_DESCRIPTION_FOR,
                                              m_progress.get_accessible());
    // The buttons keep their natural size in the middle of their row, neither filling nor
    // expanding.
    m_buttons.set_halign(Gtk::ALIGN_CENTER);
    m_buttons.set_valign(Gtk::ALIGN_CENTER);
    m_buttons.pack_start(m_stop, false, false, 0);
    m_buttons.pack_start(m_ok, false, false, 0);
    m_stop.set_sensitive(false);
    m_grid.attach(m_label, 0, 0, 1, 1);
    m_grid.attach(m_progress, 0, 1, 1, 1);
    m_grid.attach(m_line, 0, 2, 1, 1);
    m_grid.attach(m_buttons, 0, 3, 1, 1);
    add(m_grid);
    m_grid.show_all();

    m_ok.signal_clicked().connect([this] { hide(); });
}

void TransferWindow::show_file(const std::string& name) {
    m_label.set_text("Sending file: " + name);
    m_label.set_tooltip_text(name);
    m_label.get_accessible()->set_description(name);
}

void TransferWindow::show_pct(const std::string& text, double fraction) {
    m_progress.set_text(text);
    m_progress.set_show_text(true);
    m_progress.set_fraction(fraction);
    m_progress.get_accessible()->set_description(text);
}

void TransferWindow::show_line(const std::string& text) {
    m_line.set_text(text);
}

bool TransferWindow::on_delete_event(GdkEventAny*) {
    hide();
    return true;
}

} // namespace vantle
