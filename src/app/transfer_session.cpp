// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/transfer_session.hpp"

#include "app/reason_sentence.hpp"
#include "link/fd_io.hpp"
#include "link/own_files.hpp"
#include "protocol/block_frame.hpp"
#include "protocol/command_line.hpp"
#include "ui/chooser_dialogs.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantle {

namespace {

// A name in the file system's own bytes, as the user reads it.
std::string display_name(const std::string& name) {
    return Glib::filename_display_name(name);
}

// The name in quotes, for a message. Appended rather than put together with +, which GCC's -O3
// takes for an overlapping copy.
std::string quoted_name(const std::string& name) {
    std::string out(1, '"');
    out += display_name(name);
    out += '"';
    return out;
}

// A few times a second while a transfer is on, never per block: each update costs a redraw.
constexpr unsigned line_update_ms = 500;

// The rest's timer runs after the port's reads, so bytes that have come are read before the
// rest counts as complete without them.
constexpr int rest_priority = port_read_priority + 1;

const char* ending_text(TransferEnd how) {
    switch (how) {
    case TransferEnd::done:
        return "Done";
    case TransferEnd::cancelled:
        return "Cancelled by the device";
    case TransferEnd::stopped:
    case TransferEnd::abandoned:
        break;
    }
    return "Stopped";
}

} // namespace

TransferSession::TransferSession(MainWindow& window, PortSession& port, FileChoosers& choosers)
    : m_window(window), m_port(port), m_choosers(choosers) {}

void TransferSession::open_file_chooser() {
    m_choosers.show(make_file_chooser(m_window), [this](Gtk::FileChooserDialog& c) {
        if (const std::string path = c.get_filename(); !path.empty())
            on_file_chosen(path);
    });
}

void TransferSession::on_files_dropped(const std::vector<std::string>& uris) {
    MessageCenter& messages = m_window.messages();
    if (uris.size() > 1) {
        messages.show(std::to_string(uris.size()) + " files were dropped",
                      "The device takes one file at a time: drop one file, or choose it with "
                      "\"Send\". Nothing was sent.");
        return;
    }
    std::string path;
    try {
        path = Glib::filename_from_uri(uris.at(0));
    } catch (const Glib::Error&) {
    }
    if (path.empty()) {
        messages.show("The dropped item cannot be sent",
                      "Only files on this computer can be sent. Nothing was sent.");
        return;
    }
    on_file_chosen(path);
}

// Opens the chosen file for reading, or says why it cannot be sent: a named pipe or a device
// neither hangs the open nor is read.
unique_fd TransferSession::open_for_sending(const std::string& path, const std::string& name,
                                            std::int64_t& size) {
    MessageCenter& messages = m_window.messages();
    const std::string shown = quoted_name(name);
    std::error_code error;
    unique_fd fd = open_regular_file(path, O_RDONLY, 0, error);
    struct stat st {};
    if (fd && ::fstat(fd.get(), &st) != 0)
        error = last_error();
    if (error) {
        const bool no_file = error.category() == file_category();
        messages.show((no_file ? shown + " cannot be sent" : "Cannot read " + shown),
                      reason_sentence(error) + (no_file ? " Only regular files can be sent." : "") +
                          " Nothing was sent.");
        return {};
    }
    size = st.st_size;
    switch (check_announcement(name, size)) {
    case AnnounceProblem::none:
        return fd;
    case AnnounceProblem::too_large:
        messages.show(shown + " is too large",
                      "The device takes files of less than 2 GiB; this one has " +
                          std::to_string(size) + " bytes. Nothing was sent.");
        break;
    case AnnounceProblem::control_character:
        messages.show(shown + " cannot be announced",
                      "Its name holds a control character, such as a line break, which would "
                      "break the command line. Rename the file and send it again.");
        break;
    case AnnounceProblem::too_long:
        messages.show(shown + " cannot be announced",
                      "Its name is too long for a command line of " +
                          std::to_string(max_command_text) +
                          " bytes. Rename the file and send it again.");
        break;
    }
    return {};
}

void TransferSession::on_file_chosen(const std::string& path) {
    if (!m_port.is_open()) {
        m_window.messages().show("No port is open",
                                 "Choose the device's port first, then send the file again.");
        return;
    }
    const std::string name(base_name(path));
    std::int64_t size = 0;
    unique_fd file = open_for_sending(path, name, size);
    if (!file)
        return;
    if (auto error = m_port.send_command_line(announcement_text(name, size))) {
        if (m_port.is_open()) // a port that went away has been reported already
            m_window.messages().show(quoted_name(name) + " could not be announced",
                                     reason_sentence(error) + " Nothing was sent.");
        return;
    }
    start(std::move(file), display_name(name), size);
    // Whatever the bar said before, a refused drop say, is over now.
    m_window.messages().close_bar();
}

void TransferSession::start(unique_fd file, const std::string& shown_name, std::int64_t size) {
    // A transfer that was still on gives way to the new one.
    end();
    m_replies.reset();
    m_file_fd = std::move(file);
    m_progress = TransferProgress::start(size);
    m_shown_pct.clear();
    m_read_error_shown = false;
    TransferWindow& window = m_window.transfer_window();
    window.show_file(shown_name);
    window.stop_button().set_sensitive(true);
    start_progress_line(size);
    m_active = true;
    m_sending_name = shown_name;
    m_window.show_sending(true);
    m_status_changed.emit();
}

std::size_t TransferSession::feed(std::span<const std::uint8_t> bytes) {
    std::size_t taken = 0;
    while (m_active && taken < bytes.size())
        taken += handle_transfer_replies(bytes.subspan(taken));
    return taken + m_replies.line_end_rest(bytes.subspan(taken));
}

std::size_t TransferSession::handle_transfer_replies(std::span<const std::uint8_t> bytes) {
    if (m_progress.blocks_done == 0)
        m_window.transfer_window().show_all();
    m_reply_batch.clear();
    const std::size_t taken = m_replies.feed(bytes, m_reply_batch);
    for (const Reply& reply : m_reply_batch) {
        if (!m_active)
            break; // the port went away under a block
        act_on(reply);
    }
    watch_rest();
    return taken;
}

void TransferSession::act_on(const Reply& reply) {
    switch (reply.kind) {
    case ReplyKind::send:
        send_block(reply.block);
        break;
    case ReplyKind::ack:
        end(TransferEnd::done);
        break;
    case ReplyKind::cancel:
        end(TransferEnd::cancelled);
        break;
    case ReplyKind::none:
        break;
    }
}

// Restarted by every batch that leaves a rest, so it measures the quiet after the last byte.
void TransferSession::watch_rest() {
    m_rest_timer.disconnect();
    if (!m_active || !m_replies.has_rest())
        return;
    m_rest_timer = Glib::signal_timeout().connect(
        [this] {
            on_reply_rest_quiet();
            return false;
        },
        static_cast<unsigned>(m_reply_quiet.count()), rest_priority);
}

void TransferSession::on_reply_rest_quiet() {
    m_rest_timer.disconnect();
    if (m_active)
        act_on(m_replies.finish_rest());
}

void TransferSession::send_block(std::int32_t block) {
    std::uint8_t data[block_size];
    std::size_t len = 0;
    // A negative block has no place in the file: its frame carries no data.
    if (block >= 0) {
        std::error_code error;
        len = read_at(m_file_fd.get(), data, block_offset(block), error);
        if (error) {
            // No frame at all: a short or empty one would tell the device the file ends here.
            if (!m_read_error_shown) {
                m_read_error_shown = true;
                TransferWindow& window = m_window.transfer_window();
                m_window.messages().show("The file could not be read",
                                         reason_sentence(error) +
                                             " The device will ask for the block again.",
                                         window.get_visible() ? &window : nullptr);
            }
            return;
        }
    }
    std::vector<std::uint8_t> frame;
    append_block_frame(frame, block, {data, len});
    // Not counted when refused: a port that is gone has been reported, and a device that has
    // left a megabyte unread will ask for the block again.
    if (m_port.send_to_port(frame))
        return;
    m_progress.count_request(block);
    show_progress();
}

void TransferSession::show_progress() {
    // Set the bar only when its text changes: a redraw per block would cost more than the block.
    std::string text = m_progress.pct_text();
    if (text == m_shown_pct)
        return;
    m_window.transfer_window().show_pct(text, m_progress.fraction());
    m_shown_pct = std::move(text);
    m_status_changed.emit();
}

std::int64_t TransferSession::bytes_served() const {
    // As the bar counts them; a device that goes back and forth cannot take more than the file.
    return std::min(std::int64_t{m_progress.blocks_done} * std::int64_t{block_size}, m_file_size);
}

void TransferSession::show_line() {
    const std::int64_t served = bytes_served();
    m_rate.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count(),
               served);
    m_window.transfer_window().show_line(progress_line(served, m_file_size, m_rate.rate()));
}

void TransferSession::start_progress_line(std::int64_t size) {
    m_file_size = size;
    m_started = std::chrono::steady_clock::now();
    m_rate.reset();
    show_line();
    m_progress_timer = Glib::signal_timeout().connect(
        [this] {
            show_line();
            return true;
        },
        line_update_ms);
}

std::string TransferSession::status_text() const {
    return m_active ? "Sending " + m_sending_name + " · " + m_progress.pct_text() : "";
}

void TransferSession::stop() {
    if (m_active)
        end(TransferEnd::stopped);
}

void TransferSession::end(TransferEnd how) {
    if (m_active) {
        m_progress_timer.disconnect();
        TransferWindow& window = m_window.transfer_window();
        window.show_line(ending_text(how));
        window.stop_button().set_sensitive(false);
    }
    m_active = false;
    m_window.show_sending(false);
    m_file_fd.reset();
    m_rest_timer.disconnect();
    // After the device's own end the assembler still knows whether a LF of its line end may
    // follow; otherwise nothing of it matters any more.
    if (how == TransferEnd::stopped || how == TransferEnd::abandoned)
        m_replies.reset();
    m_status_changed.emit();
}

} // namespace vantle
