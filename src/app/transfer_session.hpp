// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One file sent to the device, from the chooser's OK to its end. The console announces the file
// with a command line; the device then drives the transfer with reply lines, each request
// answered with its block's frame, until it acknowledges or cancels. The session owns the file,
// the reply lines assembled across reads, the progress and the timers that go with them. A
// transfer ends one way, end(), whoever ends it; a session that goes takes its timers with it.

#include "app/file_choosers.hpp"
#include "app/port_session.hpp"
#include "link/unique_fd.hpp"
#include "protocol/progress_text.hpp"
#include "protocol/transfer.hpp"
#include "protocol/transfer_replies.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantle {

// How a transfer ended: by the device ("ack", "can"), or on this side ("Stop"; a new file,
// another port, the port gone).
enum class TransferEnd { done, cancelled, stopped, abandoned };

class TransferSession {
public:
    TransferSession(MainWindow& window, PortSession& port, FileChoosers& choosers);
    // Its timers point at this object.
    TransferSession(const TransferSession&) = delete;
    TransferSession& operator=(const TransferSession&) = delete;

    // "Send": a new, independent file chooser.
    void open_file_chooser();
    // Files dropped onto the window: one goes out as if chosen with "Send"; several are refused.
    void on_files_dropped(const std::vector<std::string>& uris);
    // OK in a chooser: checks the file, then announces it and starts the transfer. A file that
    // cannot be sent is refused with a message before anything goes to the device. A transfer
    // that was on gives way to the new one.
    void on_file_chosen(const std::string& path);

    // The device's bytes, as they came. Returns how many were the transfer's replies: all of them
    // while it goes on, fewer when a reply ended it, and what follows is the device's text again.
    // Also after the end, the LF of the last reply's CR LF is still a reply's.
    std::size_t feed(std::span<const std::uint8_t> bytes);
    // "Stop": the transfer ends on this side. Nothing goes to the device, as there is nothing in
    // the protocol to tell it.
    void stop();
    // Closes the file and returns the console to showing the device's text; the transfer window
    // says how it ended. Harmless when no transfer is on.
    void end(TransferEnd how = TransferEnd::abandoned);

    bool active() const { return m_active; }
    // The file's name as shown.
    const std::string& sending_name() const { return m_sending_name; }
    const unique_fd& file_fd() const { return m_file_fd; }
    const TransferProgress& progress() const { return m_progress; }
    bool rest_timer_pending() const { return m_rest_timer.connected(); }
    bool progress_timer_pending() const { return m_progress_timer.connected(); }
    // How long an unfinished reply line waits for more bytes before it counts as complete.
    void set_reply_quiet(std::chrono::milliseconds quiet) { m_reply_quiet = quiet; }

    // What the status line says of the transfer: "Sending NAME · N pct", the pct as the bar
    // shows it; empty when none is on.
    std::string status_text() const;
    // The transfer started, ended, or its pct changed.
    sigc::signal<void()>& signal_status_changed() { return m_status_changed; }

private:
    unique_fd open_for_sending(const std::string& path, const std::string& name,
                               std::int64_t& size);
    // The file has been announced: from now on the device's bytes are its replies.
    void start(unique_fd file, const std::string& shown_name, std::int64_t size);
    // The device's replies, in bytes as they came; returns how many bytes were replies.
    std::size_t handle_transfer_replies(std::span<const std::uint8_t> bytes);
    void act_on(const Reply& reply);
    void watch_rest();
    // No byte has followed an unfinished reply line for a while: it counts as complete.
    void on_reply_rest_quiet();
    // Answers one block request with its frame.
    void send_block(std::int32_t block);
    void show_progress();
    std::int64_t bytes_served() const;
    void show_line();
    void start_progress_line(std::int64_t size);

    MainWindow& m_window;
    PortSession& m_port;
    FileChoosers& m_choosers;
    sigc::signal<void()> m_status_changed;

    bool m_active = false;
    std::string m_sending_name;
    unique_fd m_file_fd;
    ReplyAssembler m_replies;
    std::vector<Reply> m_reply_batch; // reused for the replies of one batch of bytes
    std::chrono::milliseconds m_reply_quiet{50};
    ScopedConnection m_rest_timer; // runs only while an unfinished reply line waits
    TransferProgress m_progress;
    std::string m_shown_pct; // the bar's text, so it is set only when it changes
    std::int64_t m_file_size = 0;
    std::chrono::steady_clock::time_point m_started; // of the transfer, for its rate
    RateMeter m_rate;
    ScopedConnection m_progress_timer; // updates the line under the bar, while a transfer is on
    bool m_read_error_shown = false;   // a failed block read is reported once per transfer
};

} // namespace vantle
