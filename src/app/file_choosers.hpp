// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <cstddef>
#include <functional>
#include <gtkmm.h>
#include <list>
#include <memory>

namespace vantle {

// The file choosers that are open: "Send" makes a new, independent one at every press, "Save
// Text…" and "Record to File…" theirs. Each is kept until it closes, and deleted once its own
// signal is over. Closing one gives the keyboard back to the command line.
class FileChoosers {
public:
    using OnOk = std::function<void(Gtk::FileChooserDialog&)>;

    explicit FileChoosers(MainWindow& window) : m_window(window) {}
    FileChoosers(const FileChoosers&) = delete;
    FileChoosers& operator=(const FileChoosers&) = delete;

    // Shows `chooser`; OK calls `on_ok` with it first.
    void show(std::unique_ptr<Gtk::FileChooserDialog> chooser, OnOk on_ok);

    // Those open now, or closed but not deleted yet; the newest is the last.
    std::size_t count() const { return m_open.size(); }
    Gtk::FileChooserDialog& chooser(std::size_t index);

private:
    struct Open {
        std::unique_ptr<Gtk::FileChooserDialog> dialog;
        ScopedConnection response; // let go before the dialog
        bool closed = false;
    };
    void forget_closed();

    MainWindow& m_window;
    std::list<Open> m_open;
    ScopedConnection m_forget;
};

} // namespace vantle
