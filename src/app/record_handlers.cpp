/*
 * Starts and stops the recording held in state.record, feeds it, and keeps the window in step with
 * it. The chooser leads to start_recording, which ends a running record before it opens the new
 * one. record_bytes and record_text pass data on to the record, and a failed write ends the
 * recording through record_failed. The window is refreshed from state.record.is_open(), so the
 * record must be opened or closed before show_recording runs.
 */
#include "app/console_app.hpp"
#include "ui/file_chooser.hpp"

namespace vantle {

namespace {

std::string shown_name(const std::string& path) {
    // File names need not be valid UTF-8, while labels and messages must be. "/tmp/session.txt" is
    // shown as "session.txt".
    return Glib::filename_display_name(Glib::path_get_basename(path));
}

void show_recording(AppState& state) {
    const bool on = state.record.is_open();
    state.window->status().set_note("record",
                                    on ? "Recording to " + shown_name(state.record.path()) : "");
    state.window->show_recording(on);
}

void record_failed(AppState& state, const std::string& path, std::error_code error) {
    // Closed before the window is refreshed, since show_recording reads the record's state.
    state.record.close();
    show_recording(state);
    state.window->messages().show("Recording to \"" + shown_name(path) + "\" has stopped",
                                  "Writing the record failed. The system said: " + error.message() +
                                      ". What was recorded before is kept in the file; the "
                                      "console goes on showing the device's text.");
}

} // namespace

bool start_recording(AppState& state, const std::string& path, RecordFormat format) {
    // A failure to close the old record is reported there and does not keep the new one from
    // starting.
    stop_recording(state);
    if (auto error = state.record.open(path, format)) {
        state.window->messages().show("Cannot record to \"" + shown_name(path) + "\"",
                                      "The system said: " + error.message() +
                                          ". Choose another file with Record to File (Ctrl+R).");
        show_recording(state);
        return false;
    }
    show_recording(state);
    return true;
}

void stop_recording(AppState& state) {
    if (!state.record.is_open())
        return;
    // Copied before the close, so the failure message can still name the file.
    const std::string path = state.record.path();
    if (auto error = state.record.close()) {
        record_failed(state, path, error);
        return;
    }
    show_recording(state);
}

void record_bytes(AppState& state, std::span<const std::uint8_t> bytes) {
    if (auto error = state.record.write_bytes(bytes))
        record_failed(state, state.record.path(), error);
}

void record_text(AppState& state, const std::string& text) {
    if (auto error = state.record.write_text(text))
        record_failed(state, state.record.path(), error);
}

void on_record_chosen(AppState& state) {
    // The same action works as a toggle: with a record open it stops it and asks for no file.
    if (state.record.is_open()) {
        stop_recording(state);
        return;
    }
    auto chooser = make_save_chooser(*state.window, "Record to File", "_Record");
    chooser->set_current_name("session.txt");
    // (GTK's own call: it wants lists that end in a null.)
    const char* formats[] = {"text", "raw", nullptr};
    const char* format_labels[] = {"Text: each line with its time",
                                   "Raw: the bytes exactly as received", nullptr};
    gtk_file_chooser_add_choice(GTK_FILE_CHOOSER(chooser->gobj()), "format", "Format:", formats,
                                format_labels);
    // Must match an id in formats, not its label; the same ids come back from get_choice below.
    chooser->set_choice("format", "text");
    auto* note = Gtk::make_managed<Gtk::Label>(
        "A file that exists is added to at its end; nothing in it is cut.");
    // The choice sits in the chooser's extra box, which must stay; the note goes beside it.
    if (auto* box = dynamic_cast<Gtk::Box*>(chooser->get_extra_widget())) {
        box->pack_start(*note, false, false, 12);
        note->show();
    }
    show_chooser(state, std::move(chooser), [&state](Gtk::FileChooserDialog& c) {
        const std::string path = c.get_filename();
        if (path.empty())
            return;
        const auto format = record_format_named(c.get_choice("format").raw());
        // A choice that names no known format falls back to text.
        start_recording(state, path, format.value_or(RecordFormat::text));
    });
}

} // namespace vantle
