/*
 * Takes what is typed or pasted into the command entry to the device and keeps a history of it.
 * The text is split into lines, every line is checked, and then each one goes out framed through
 * send_to_port. A line is remembered only after its send succeeded, first in memory and then in
 * the file at state.history_path. Whatever was not sent stays in the entry.
 */
#include "app/console_app.hpp"
#include "link/history_file.hpp"
#include "protocol/command_line.hpp"

#include <iostream>

namespace vantle {

namespace {

void say_history_failure(AppState& state, const std::string& what, std::error_code error) {
    // One flag serves both loading and saving, so a file that could not be read also silences
    // later failed appends.
    if (state.history_failure_said)
        return;
    state.history_failure_said = true;
    std::cerr << "vantle-console: command history " << what << " " << state.history_path << ": "
              << error.message() << " (kept for this run only)\n";
}

void remember(AppState& state, std::string_view command) {
    // A command that add() turns down is not written to the file either; with an empty path the
    // history stays in memory.
    if (!state.history.add(command) || state.history_path.empty())
        return;
    if (auto error = append_history(state.history_path, command, CommandHistory::max_entries))
        say_history_failure(state, "not saved to", error);
}

} // namespace

std::error_code send_command_line(AppState& state, std::string_view text) {
    if (text.size() > max_command_text)
        return std::make_error_code(std::errc::message_size);
    return send_to_port(state, command_line_frame(text));
}

void on_command_entered(AppState& state) {
    Gtk::Entry& entry = state.window->command_entry();
    const Glib::ustring text = entry.get_text();
    const std::string_view raw = text.raw();
    // These are views into text, so text must stay alive and unchanged until the loops below are
    // done, even when set_text changes the entry.
    const std::vector<std::string_view> lines = split_command_lines(raw);
    MessageCenter& messages = state.window->messages();
    const bool several = lines.size() > 1;
    const std::string kept = several ? " Nothing was sent; your lines are still in the entry."
                                     : " Your command is still in the line.";

    if (!state.link.is_open()) {
        messages.show("No port is open", "Choose the device's port first." + kept);
        return;
    }
    // A separate pass before any sending: a third line that is too long keeps the first two from
    // going out.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() <= max_command_text)
            continue;
        const std::string which =
            several ? "line " + std::to_string(i + 1) + " of " + std::to_string(lines.size())
                    : "this one";
        messages.show(several ? "A command is too long" : "The command is too long",
                      "A command line holds at most " + std::to_string(max_command_text) +
                          " bytes; " + which + " has " + std::to_string(lines[i].size()) + "." +
                          kept);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // When line i fails, the entry gets everything from that line's start: for "ab\ncd\nef"
        // and i = 1 the offset is 3, which leaves "cd\nef".
        if (auto error = send_command_line(state, lines[i])) {
            // What went out is gone; what did not stays for the user to send again.
            entry.set_text(std::string(raw.substr(lines[i].data() - raw.data())));
            // A port that went away has been reported already.
            const std::string why = error == std::errc::no_buffer_space
                                        ? "The device has not read what was sent before it: " +
                                              std::to_string(state.link.config().max_queued >> 20) +
                                              " MiB wait for it. It may have stopped reading."
                                        : "The system said: " + error.message() + ".";
            if (state.link.is_open())
                messages.show("The command could not be sent",
                              why + (i > 0
                                         ? " The lines before it were sent; the rest are still in "
                                           "the entry."
                                         : kept));
            return;
        }
        remember(state, lines[i]);
    }
    entry.set_text("");
}

void open_history(AppState& state, const std::string& path) {
    // Set before loading because the failure message names it; later commands are still appended
    // there when loading failed.
    state.history_path = path;
    std::error_code error;
    state.history.assign(load_history(path, error));
    if (error)
        say_history_failure(state, "not read from", error);
}

void on_history_key(AppState& state, bool older) {
    Gtk::Entry& entry = state.window->command_entry();
    const auto next = older ? state.history.older(entry.get_text().raw()) : state.history.newer();
    if (!next)
        return;
    entry.set_text(*next);
    // -1 puts the cursor after the last character.
    entry.set_position(-1);
}

} // namespace vantle
