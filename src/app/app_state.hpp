#pragma once

#include "app/port_watch.hpp"
#include "link/port_table.hpp"
#include "link/serial_link.hpp"
#include "link/session_record.hpp"
#include "link/unique_fd.hpp"
#include "protocol/command_history.hpp"
#include "protocol/progress_text.hpp"
#include "protocol/reply_lines.hpp"
#include "protocol/transfer.hpp"
#include "ui/main_window.hpp"

#include <chrono>
#include <glibmm.h>
#include <gtkmm.h>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace vantle {

// The one record of the program's state. Every handler reads and writes this instance; it lives
// from start-up until the program ends.
struct AppState {
    // Slots that must not run once the state is gone (idle callbacks) are tied to this.
    sigc::trackable alive;

    PortTable ports;
    std::unique_ptr<MainWindow> window;

    // The open serial port, its watches and what it has not taken yet.
    SerialLink link;
    std::string port_status = "No port"; // what the status line says of the port
    // The port that stopped working while open, waited for until it is back or another choice
    // is made; empty when not waiting.
    std::string waiting_path;
    PortWatch port_watch;
    sigc::connection retry; // a node that is back but would not open yet is tried again
    unsigned gone_message = 0;

    // The file transfer.
    bool transfer_active = false;
    std::string sending_name;       // the file's name as shown
    ReplyAssembler replies;         // the device's reply lines, across reads
    std::vector<Reply> reply_batch; // reused for the replies of one batch of bytes
    sigc::connection rest_timer;    // runs only while an unfinished reply line waits
    // How long an unfinished reply line waits for more bytes before it counts as complete.
    std::chrono::milliseconds reply_quiet{50};
    unique_fd file;
    TransferProgress progress;
    std::string shown_pct; // the bar's text, so it is set only when it changes
    std::int64_t file_size = 0;
    std::chrono::steady_clock::time_point started; // of the transfer, for its rate
    RateMeter rate;
    sigc::connection progress_timer; // updates the line under the bar, while a transfer is on
    bool read_error_shown = false;   // a failed block read is reported once per transfer

    // The commands sent, and the file that keeps them across runs (none: kept for this run only).
    CommandHistory history;
    std::string history_path;
    bool history_failure_said = false; // a failing file is mentioned once, on standard error

    // The session record, while one is on.
    SessionRecord record;

    // Every open file chooser; the newest is the last.
    std::list<std::unique_ptr<Gtk::FileChooserDialog>> file_choosers;
};

} // namespace vantle
