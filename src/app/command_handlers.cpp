#include "app/console_app.hpp"
#include "protocol/command_line.hpp"

namespace vantle {

std::error_code send_command_line(AppState& state, std::string_view text) {
    if (text.size() > max_command_text)
        return std::make_error_code(std::errc::message_size);
    return send_to_port(state, command_line_frame(text));
}

void on_command_entered(AppState& state) {
    Gtk::Entry& entry = state.window->command_entry();
    const Glib::ustring text = entry.get_text();
    const std::string& bytes = text.raw(); // the entry's text as its UTF-8 bytes
    MessageCenter& messages = state.window->messages();

    if (!state.port) {
        messages.show("No port is open", "Choose the device's port first. Your command is still in "
                                         "the line.");
        return;
    }
    if (bytes.size() > max_command_text) {
        messages.show("The command is too long",
                      "A command line holds at most " + std::to_string(max_command_text) +
                          " bytes; this one has " + std::to_string(bytes.size()) +
                          ". Your command is still in the line.");
        return;
    }
    if (auto error = send_command_line(state, bytes)) {
        messages.show("The command could not be sent", "The system said: " + error.message() +
                                                           ". Your command is still in the line.");
        return;
    }
    entry.set_text("");
}

} // namespace vantle
