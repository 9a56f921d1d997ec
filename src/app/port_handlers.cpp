#include "app/console_app.hpp"
#include "link/serial_port.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace vantle {

namespace {

// udev gives a node its group and mode a moment after making it; the folder may say nothing more
// about it, so a node that would not open is tried again after this, once per failure.
constexpr unsigned retry_ms = 1500;

void retry_later(AppState& state) {
    if (!state.retry.connected())
        state.retry = Glib::signal_timeout().connect(
            [&state] {
                try_reconnect(state);
                return false;
            },
            retry_ms);
}

} // namespace

void connect_port(AppState& state) {
    state.link.set_config({.read_priority = port_read_priority});
    state.link.on_bytes_arrived(
        [&state](std::span<const std::uint8_t> bytes) { on_port_bytes(state, bytes); });
    state.link.on_port_gone([&state](std::error_code error, const std::string& path) {
        on_port_gone(state, error, path);
    });
}

std::error_code close_port(AppState& state) {
    if (!state.link.is_open())
        return {};
    end_transfer(state);
    const std::error_code error = state.link.close();
    state.window->console().flush_decoder();
    state.port_status = "No port";
    show_status(state);
    return error;
}

void select_port(AppState& state, const std::string& path) {
    stop_waiting(state);
    const std::string previous = state.link.path();
    if (auto error = close_port(state))
        say_settings_not_restored(state, previous, error);
    if (auto error = state.link.open(path)) {
        if (error == PortError::held_elsewhere) {
            // Not a port that cannot be opened: someone is using it. The console goes on.
            state.window->show_no_port();
            state.window->messages().show(
                path + " is in use by another program",
                "Another program, perhaps another console, has the port and reads from it, so "
                "the console leaves it alone. Close that program, then choose the port again.");
            return;
        }
        errno = error.value();
        std::perror(path.c_str());
        std::exit(255);
    }
    state.port_status = path + " · " + line_summary;
    show_status(state);
}

void say_settings_not_restored(AppState& state, const std::string& path, std::error_code error) {
    state.window->messages().show("The port " + path + " did not take back its earlier settings",
                                  "The system said: " + error.message() +
                                      ". It keeps the console's line settings (57600 bit/s, 8N1, "
                                      "raw) until something sets it anew.");
}

void on_port_bytes(AppState& state, std::span<const std::uint8_t> bytes) {
    // A transfer can end anywhere in the bytes: what follows its last reply is text again. A
    // transfer's replies are not the device's text: not shown, not recorded.
    while (state.transfer_active && !bytes.empty())
        bytes = bytes.subspan(handle_transfer_replies(state, bytes));
    bytes = bytes.subspan(state.replies.line_end_rest(bytes));
    if (bytes.empty())
        return;
    record_bytes(state, bytes);
    state.window->console().append_bytes(bytes);
}

void on_port_gone(AppState& state, std::error_code error, const std::string& path) {
    // The link has closed the port already; what depended on it ends too.
    end_transfer(state);
    state.window->console().flush_decoder();
    state.port_status =
        path + " stopped working (" + error.message() + ") · waiting for it to come back";
    show_status(state);
    // One bar, replaced each time: a device that resets every minute piles nothing up.
    state.gone_message = state.window->messages().show(
        "The port " + path + " has stopped working",
        "The system said: " + error.message() +
            ". The console opens it again as soon as it is back. Choose \"none\" or another "
            "port to stop waiting.");
    state.waiting_path = path;
    state.port_watch.start(path, [&state] { try_reconnect(state); });
    // A node that is still there (a line that hung up) gets its own tries.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        retry_later(state);
}

void try_reconnect(AppState& state) {
    if (state.waiting_path.empty())
        return;
    state.retry.disconnect();
    const std::string path = state.waiting_path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return; // not back yet; its folder says when it is
    if (auto error = state.link.open(path)) {
        if (error == std::errc::no_such_file_or_directory)
            return; // gone again, or its link leads nowhere yet: the folders will tell
        state.port_status =
            path + " is back but cannot be opened yet (" + error.message() + ") · waiting for it";
        show_status(state);
        retry_later(state);
        return;
    }
    stop_waiting(state);
    state.port_status = "Reconnected to " + path + " at " +
                        Glib::DateTime::create_now_local().format("%H:%M:%S").raw();
    show_status(state);
    state.window->messages().close_bar(state.gone_message);
}

void stop_waiting(AppState& state) {
    if (state.waiting_path.empty())
        return;
    state.waiting_path.clear();
    state.port_watch.stop();
    state.retry.disconnect();
    state.port_status = "No port";
    show_status(state);
}

void on_none_chosen(AppState& state) {
    stop_waiting(state);
}

std::error_code send_to_port(AppState& state, std::span<const std::uint8_t> bytes) {
    return state.link.send(bytes);
}

} // namespace vantle
