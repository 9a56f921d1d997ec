#pragma once

#include <gtkmm.h>

namespace vantle {

// The "Sending file" window: the file's name, a progress bar and "Ok". Built once, hidden until a
// transfer shows it, and reused for every transfer, so closing it only ever hides it.
class TransferWindow : public Gtk::Window {
public:
    TransferWindow();

    Gtk::Label& label() { return m_label; }
    Gtk::ProgressBar& progress_bar() { return m_progress; }
    Gtk::Button& ok_button() { return m_ok; }

private:
    bool on_delete_event(GdkEventAny* event) override;

    Gtk::Grid m_grid;
    Gtk::Label m_label;
    Gtk::ProgressBar m_progress;
    Gtk::Button m_ok{"Ok"};
};

} // namespace vantle
