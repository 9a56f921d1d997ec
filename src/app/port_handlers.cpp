#include "app/console_app.hpp"
#include "link/fd_io.hpp"
#include "link/serial_port.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <gdk/gdk.h>
#include <poll.h>

namespace vantle {

namespace {

// Reads come after GTK's input events, resizing and drawing, so a flood from the device can never
// freeze the window, but before the text view's background layout of lines that are not on the
// screen: that layout catches up once the device is quiet, instead of holding up the reading.
constexpr int read_priority = GDK_PRIORITY_REDRAW + 2;

// A pty or serial driver hands out at most a few KiB per read; this takes all of it at once.
constexpr std::size_t read_chunk = 4096;

// The most text one readable event takes from the port before the window gets its turn.
constexpr std::size_t console_batch_limit = 256 * 1024;

bool readable_now(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Past this much unsent output the device has plainly stopped reading; more would only pile up.
constexpr std::size_t max_outgoing = 1 << 20;

bool on_port_writable(AppState& state, Glib::IOCondition) {
    if (auto error = state.outgoing.flush(state.port.get())) {
        on_port_gone(state, error);
        return false;
    }
    return !state.outgoing.empty();
}

} // namespace

void restore_port_settings(AppState& state) {
    if (state.port)
        vantle::restore_port_settings(state.port.get(), state.saved_settings);
}

void close_port(AppState& state) {
    if (!state.port)
        return;
    end_transfer(state);
    restore_port_settings(state);
    state.input_watch.disconnect();
    state.output_watch.disconnect();
    state.outgoing.clear();
    state.window->console().flush_decoder();
    state.port.reset();
    state.port_path.clear();
}

void select_port(AppState& state, const std::string& path) {
    close_port(state);

    std::error_code error;
    OpenedPort opened = open_port(path, error);
    if (error) {
        errno = error.value();
        std::perror(path.c_str());
        std::exit(255);
    }
    state.port = std::move(opened.fd);
    state.port_path = path;
    state.saved_settings = opened.saved_settings;
    state.port_settings = opened.port_settings;
    state.input_watch = Glib::signal_io().connect(
        [&state](Glib::IOCondition condition) { return on_port_readable(state, condition); },
        state.port.get(), Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR, read_priority);
}

bool on_port_readable(AppState& state, Glib::IOCondition) {
    std::uint8_t buffer[read_chunk];
    std::error_code error;
    const std::size_t n = read_some(state.port.get(), buffer, error);
    if (error == std::errc::resource_unavailable_try_again)
        return true;
    if (error || n == 0) {
        // A tty that has hung up reads 0 or fails with EIO; either way the port is gone, and
        // watching it further would only spin.
        on_port_gone(state, error ? error : std::make_error_code(std::errc::io_error));
        return false;
    }
    if (state.transfer_active) {
        handle_transfer_replies(state, {buffer, n});
        return true;
    }
    // Text: take what else has already arrived too, so a flood is taken in a few large gulps per
    // frame rather than one small read per turn of the main loop.
    state.console_batch.assign(buffer, buffer + n);
    while (state.console_batch.size() < console_batch_limit && readable_now(state.port.get())) {
        const std::size_t more = read_some(state.port.get(), buffer, error);
        if (error || more == 0)
            break; // the next call sees the failure again and handles it
        state.console_batch.insert(state.console_batch.end(), buffer, buffer + more);
    }
    state.window->console().append_bytes(state.console_batch);
    return true;
}

void on_port_gone(AppState& state, std::error_code error) {
    if (!state.port)
        return;
    const std::string path = state.port_path;
    close_port(state);
    state.window->show_no_port();
    state.window->messages().show("The port " + path + " has stopped working",
                                  "The system said: " + error.message() +
                                      ". Check that the device is plugged in, then choose its "
                                      "port again.");
}

std::error_code send_to_port(AppState& state, std::span<const std::uint8_t> bytes) {
    if (!state.port)
        return std::make_error_code(std::errc::not_connected);
    if (state.outgoing.size() + bytes.size() > max_outgoing)
        return std::make_error_code(std::errc::no_buffer_space);
    state.outgoing.push(bytes);
    if (auto error = state.outgoing.flush(state.port.get())) {
        state.outgoing.clear();
        return error;
    }
    if (!state.outgoing.empty() && !state.output_watch.connected()) {
        state.output_watch = Glib::signal_io().connect(
            [&state](Glib::IOCondition condition) { return on_port_writable(state, condition); },
            state.port.get(), Glib::IO_OUT | Glib::IO_ERR | Glib::IO_HUP);
    }
    return {};
}

} // namespace vantle
