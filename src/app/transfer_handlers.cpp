#include "app/console_app.hpp"
#include "link/fd_io.hpp"
#include "protocol/block_frame.hpp"
#include "protocol/command_line.hpp"
#include "protocol/reply_lines.hpp"
#include "ui/file_chooser.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantle {

namespace {

std::string shown_name(const std::string& name) {
    return Glib::filename_display_name(name);
}

std::string system_said(std::error_code error) {
    return "The system said: " + error.message() + ".";
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Opens the chosen file for reading, or says why it cannot be sent. O_NONBLOCK keeps a FIFO or
// device from hanging the open; it is of no effect on the regular files that pass.
unique_fd open_for_sending(AppState& state, const std::string& path, const std::string& name,
                           std::int64_t& size) {
    MessageCenter& messages = state.window->messages();
    const std::string shown = "\"" + shown_name(name) + "\"";
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        messages.show("Cannot read " + shown,
                      system_said({errno, std::generic_category()}) + " Nothing was sent.");
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        messages.show(shown + " cannot be sent",
                      std::string("It is ") + kind_of(st.st_mode) +
                          "; only regular files can be sent. Nothing was sent.");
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

void show_progress(AppState& state) {
    // Set the bar only when its text changes: a redraw per block would cost more than the block.
    std::string text = state.progress.pct_text();
    if (text == state.shown_pct)
        return;
    state.window->transfer_window().show_pct(text, state.progress.fraction());
    state.shown_pct = std::move(text);
}

// A few times a second while a transfer is on, never per block: each update costs a redraw.
constexpr unsigned line_update_ms = 500;

std::int64_t bytes_served(const AppState& state) {
    // As the bar counts them; a device that goes back and forth cannot take more than the file.
    return std::min(std::int64_t{state.progress.blocks_done} * std::int64_t{block_size},
                    state.file_size);
}

void show_line(AppState& state) {
    const std::int64_t served = bytes_served(state);
    state.rate.add(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state.started).count(),
        served);
    state.window->transfer_window().show_line(
        progress_line(served, state.file_size, state.rate.rate()));
}

void start_progress_line(AppState& state, std::int64_t size) {
    state.file_size = size;
    state.started = std::chrono::steady_clock::now();
    state.rate.reset();
    show_line(state);
    state.progress_timer = Glib::signal_timeout().connect(
        [&state] {
            show_line(state);
            return true;
        },
        line_update_ms);
}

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

void open_file_chooser(AppState& state) {
    show_chooser(state, make_file_chooser(*state.window), [&state](Gtk::FileChooserDialog& c) {
        if (const std::string path = c.get_filename(); !path.empty())
            on_file_chosen(state, path);
    });
}

void on_files_dropped(AppState& state, const std::vector<std::string>& uris) {
    MessageCenter& messages = state.window->messages();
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
    on_file_chosen(state, path);
}

void on_file_chosen(AppState& state, const std::string& path) {
    if (!state.link.is_open()) {
        state.window->messages().show("No port is open",
                                      "Choose the device's port first, then send the file again.");
        return;
    }
    const std::string name(base_name(path));
    std::int64_t size = 0;
    unique_fd file = open_for_sending(state, path, name, size);
    if (!file)
        return;
    if (auto error = send_command_line(state, announcement_text(name, size))) {
        if (state.link.is_open()) // a port that went away has been reported already
            state.window->messages().show("\"" + shown_name(name) + "\" could not be announced",
                                          system_said(error) + " Nothing was sent.");
        return;
    }
    // A transfer that was still on gives way to the new one.
    end_transfer(state);
    state.replies.reset();
    state.file = std::move(file);
    state.progress = TransferProgress::start(size);
    state.shown_pct.clear();
    state.read_error_shown = false;
    TransferWindow& window = state.window->transfer_window();
    window.show_file(shown_name(name));
    window.stop_button().set_sensitive(true);
    start_progress_line(state, size);
    state.transfer_active = true;
    state.sending_name = shown_name(name);
    show_status(state);
}

namespace {

// The rest's timer runs after the port's reads, so bytes that have come are read before the
// rest counts as complete without them.
constexpr int rest_priority = port_read_priority + 1;

void act_on(AppState& state, const Reply& reply) {
    switch (reply.kind) {
    case ReplyKind::send:
        send_block(state, reply.block);
        break;
    case ReplyKind::ack:
        end_transfer(state, TransferEnd::done);
        break;
    case ReplyKind::cancel:
        end_transfer(state, TransferEnd::cancelled);
        break;
    case ReplyKind::none:
        break;
    }
}

// Restarted by every batch that leaves a rest, so it measures the quiet after the last byte.
void watch_rest(AppState& state) {
    state.rest_timer.disconnect();
    if (!state.transfer_active || !state.replies.has_rest())
        return;
    state.rest_timer = Glib::signal_timeout().connect(
        [&state] {
            on_reply_rest_quiet(state);
            return false;
        },
        static_cast<unsigned>(state.reply_quiet.count()), rest_priority);
}

} // namespace

std::size_t handle_transfer_replies(AppState& state, std::span<const std::uint8_t> bytes) {
    if (state.progress.blocks_done == 0)
        state.window->transfer_window().show_all();
    state.reply_batch.clear();
    const std::size_t taken = state.replies.feed(bytes, state.reply_batch);
    for (const Reply& reply : state.reply_batch) {
        if (!state.transfer_active)
            break; // the port went away under a block
        act_on(state, reply);
    }
    watch_rest(state);
    return taken;
}

void on_reply_rest_quiet(AppState& state) {
    state.rest_timer = {};
    if (state.transfer_active)
        act_on(state, state.replies.finish_rest());
}

void send_block(AppState& state, std::int32_t block) {
    std::uint8_t data[block_size];
    std::size_t len = 0;
    // A negative block has no place in the file: its frame carries no data.
    if (block >= 0) {
        std::error_code error;
        len = read_at(state.file.get(), data, block_offset(block), error);
        if (error) {
            // No frame at all: a short or empty one would tell the device the file ends here.
            if (!state.read_error_shown) {
                state.read_error_shown = true;
                TransferWindow& window = state.window->transfer_window();
                state.window->messages().show("The file could not be read",
                                              system_said(error) +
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
    if (send_to_port(state, frame))
        return;
    state.progress.count_request(block);
    show_progress(state);
}

void on_stop_clicked(AppState& state) {
    if (state.transfer_active)
        end_transfer(state, TransferEnd::stopped);
}

void end_transfer(AppState& state, TransferEnd how) {
    if (state.transfer_active) {
        state.progress_timer.disconnect();
        TransferWindow& window = state.window->transfer_window();
        window.show_line(ending_text(how));
        window.stop_button().set_sensitive(false);
    }
    state.transfer_active = false;
    state.file.reset();
    state.rest_timer.disconnect();
    // After the device's own end the assembler still knows whether a LF of its line end may
    // follow; otherwise nothing of it matters any more.
    if (how == TransferEnd::stopped || how == TransferEnd::abandoned)
        state.replies.reset();
    show_status(state);
}

} // namespace vantle
