#pragma once

#include "app/app_state.hpp"

#include <cstdint>
#include <functional>
#include <glibmm.h>
#include <span>
#include <string>
#include <system_error>

namespace vantle {

// The program's application object; make it before any widget.
Glib::RefPtr<Gtk::Application> make_application();

// The fixed ports, and after them `device` (from the command line) when it is not empty.
PortTable port_table_for(const std::string& device);

// Builds the transfer window and the main window for `ports` and connects every control to its
// handler. The window is not shown yet.
void build_main_window(AppState& state, PortTable ports);

// Chooses the last port of the table, the device named on the command line, as a press of its
// button does.
void open_start_device(AppState& state);

// Shows the main window with the focus in the command entry, runs the application until the
// window is closed, then gives the open port its earlier settings back. Returns the exit status.
// With `open_device`, first opens the device named on the command line (open_start_device).
int run_console(AppState& state, const Glib::RefPtr<Gtk::Application>& application,
                bool open_device = false);

// Puts the state of the port, or the transfer that is on, into the status line.
void show_status(AppState& state);

// --- the serial port -------------------------------------------------------------------------

// Reads of the port come after GTK's input events, resizing and drawing, so a flood from the
// device can never freeze the window, but before the text view's background layout of lines
// that are not on the screen: that layout catches up once the device is quiet, instead of
// holding up the reading.
inline constexpr int port_read_priority = GDK_PRIORITY_REDRAW + 2;

// Connects the port's reports to the handlers below; done once, by build_main_window.
void connect_port(AppState& state);

// A port button: closes the open port (settings given back first), opens `path` and watches it.
// A port that cannot be opened ends the program with perror(path) and status 255.
void select_port(AppState& state, const std::string& path);

// Ends a transfer, stops watching the open port, gives it its settings back and closes it.
// Returns why the settings could not be given back, if so.
std::error_code close_port(AppState& state);

// Tells the user that `path` kept the console's line settings.
void say_settings_not_restored(AppState& state, const std::string& path, std::error_code error);

// Bytes from the device, in order: during a transfer its replies, otherwise console text.
void on_port_bytes(AppState& state, std::span<const std::uint8_t> bytes);

// The port at `path` has stopped working (unplugged, hung up) and has been closed: say so, once,
// and wait for it to come back, its button still chosen.
void on_port_gone(AppState& state, std::error_code error, const std::string& path);

// While waiting: opens the port again if its node is back, as its button would, and says so; a
// node that is back but cannot be opened yet is tried again on its next change and in a while.
void try_reconnect(AppState& state);

// Ends the waiting for a port that went away (another choice was made).
void stop_waiting(AppState& state);

// "none" was chosen: the waiting ends; a port that is open stays open.
void on_none_chosen(AppState& state);

// Queues bytes for the port and sends what it takes now; the rest follows as the port drains.
// Fails when no port is open, when too much already waits (the port stays open), or when the
// port is gone (it has then been closed and reported).
std::error_code send_to_port(AppState& state, std::span<const std::uint8_t> bytes);

// --- command lines ---------------------------------------------------------------------------

// Frames `text` as a command line and sends it. Refuses, without sending, a text over the
// device's limit or when no port is open.
std::error_code send_command_line(AppState& state, std::string_view text);

// Enter in the command entry: the line goes to the device and the entry is cleared; a refused
// line stays in the entry and the user is told why. A text with line breaks (a paste) goes out as
// one command line per line, once every line has passed the checks.
void on_command_entered(AppState& state);

// Loads the command history from `path` and keeps every command sent there from now on.
void open_history(AppState& state, const std::string& path);

// Up (`older`) or Down in the command entry: the entry shows the next command of the history.
void on_history_key(AppState& state, bool older);

// --- the console's text --------------------------------------------------------------------

// Shows `chooser`, which the program owns until it closes; OK calls `on_ok` with it first.
void show_chooser(AppState& state, std::unique_ptr<Gtk::FileChooserDialog> chooser,
                  std::function<void(Gtk::FileChooserDialog&)> on_ok);

// "Save Text…": a "Save Console Text" chooser; OK writes the console's text to the file.
void open_save_text_chooser(AppState& state);
void save_console_text(AppState& state, const std::string& path);

// --- the session record ----------------------------------------------------------------------

// Starts recording what the device sends to `path` (appended to), saying so in the status line. A
// file that cannot be opened is said in a message; returns whether recording started.
bool start_recording(AppState& state, const std::string& path, RecordFormat format);
// Stops recording; a failure to finish the file is said in a message.
void stop_recording(AppState& state);
// "Record to File…" or "Stop Recording".
void on_record_chosen(AppState& state);
// The device's bytes (raw), or its text as the console decoded it (text), go to the record too;
// a failed write stops recording and says why.
void record_bytes(AppState& state, std::span<const std::uint8_t> bytes);
void record_text(AppState& state, const std::string& text);

// --- file transfer ---------------------------------------------------------------------------

// Files dropped onto the window: one goes out as if chosen with "Send"; several are refused.
void on_files_dropped(AppState& state, const std::vector<std::string>& uris);

// "Send": a new, independent file chooser.
void open_file_chooser(AppState& state);

// OK in a chooser: checks the file, then announces it and starts the transfer. A file that cannot
// be sent is refused with a message before anything goes to the device.
void on_file_chosen(AppState& state, const std::string& path);

// The device's replies during a transfer, in bytes as they came. Returns how many bytes were
// replies: fewer than all when a reply ended the transfer, and the rest is the device's text.
std::size_t handle_transfer_replies(AppState& state, std::span<const std::uint8_t> bytes);

// No byte has followed an unfinished reply line for a while: it counts as complete.
void on_reply_rest_quiet(AppState& state);

// Answers one block request with its frame.
void send_block(AppState& state, std::int32_t block);

// How a transfer ended: by the device ("ack", "can"), or on this side (a new file, another port,
// the port gone).
enum class TransferEnd { done, cancelled, stopped, abandoned };

// "Stop" in the transfer window: the transfer ends on this side. Nothing goes to the device, as
// there is nothing in the protocol to tell it.
void on_stop_clicked(AppState& state);

// Closes the file and returns the console to showing the device's text; the transfer window
// says how it ended.
void end_transfer(AppState& state, TransferEnd how = TransferEnd::abandoned);

} // namespace vantle
