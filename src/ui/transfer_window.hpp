// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtkmm.h>
#include <string>

namespace vantle {

// The "Sending file" window: the file's name, a progress bar with its "N pct", a line of plain
// text on how the transfer goes, "Stop" and "Ok". Built once, hidden until a transfer shows it,
// and reused for every transfer, so closing it only ever hides it.
class TransferWindow : public Gtk::Window {
public:
    TransferWindow();

    // "Sending file: NAME". A long name is shortened in the middle on the screen; the tooltip
    // and the accessible description keep it whole.
    void show_file(const std::string& name);
    // The bar's text and fraction; a screen reader reads the text too.
    void show_pct(const std::string& text, double fraction);
    // The line under the bar.
    void show_line(const std::string& text);

    Gtk::Label& label() { return m_label; }
    Gtk::ProgressBar& progress_bar() { return m_progress; }
    Gtk::Label& progress_line() { return m_line; }
    Gtk::Button& ok_button() { return m_ok; }
    // Ends the transfer on this side; insensitive once a transfer has ended.
    Gtk::Button& stop_button() { return m_stop; }

private:
    bool on_delete_event(GdkEventAny* event) override;

    Gtk::Grid m_grid;
    Gtk::Label m_label;
    Gtk::ProgressBar m_progress;
    Gtk::Label m_line;
    Gtk::Box m_buttons{Gtk::ORIENTATION_HORIZONTAL, 6};
    Gtk::Button m_stop{"Stop"};
    Gtk::Button m_ok{"Ok"};
};

} // namespace vantle
