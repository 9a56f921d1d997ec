// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/record_session.hpp"

#include "app/reason_sentence.hpp"
#include "ui/chooser_dialogs.hpp"

namespace vantle {

namespace {

// The file's own name, without its folders, as the user reads it: for the status line.
std::string display_base_name(const std::string& path) {
    // For showing only: GLib's display name is readable UTF-8 even where the name on disk is not,
    // so it may differ from the real path and must not be used to open the file.
    // /home/me/session.txt reads as session.txt.
    return Glib::filename_display_name(Glib::path_get_basename(path));
}

// The whole path, for a message: "0" says nothing of /dev/pts/0.
std::string display_path(const std::string& path) {
    return Glib::filename_display_name(path);
}

} // namespace

RecordSession::RecordSession(MainWindow& window, FileChoosers& choosers)
    : m_window(window), m_choosers(choosers) {}

// Takes both the note and the window's recording state from whether the record is open, so it has
// to run after each open or close, not before. With no record on, the note's text is empty.
void RecordSession::show_recording() {
    const bool on = m_record.is_open();
    m_window.status().set_note("record",
                               on ? "Recording to " + display_base_name(m_record.path()) : "");
    m_window.show_recording(on);
}

// Closes the record before show_recording(), which would otherwise still find it open. What this
// close returns is dropped: the message tells the first error only. stop_recording() also comes
// here when its own close has failed.
void RecordSession::record_failed(const std::string& path, std::error_code error) {
    m_record.close();
    show_recording();
    // Here the cause is the program reading the path, not the writing, so the message gives other
    // advice and does not say that anything is kept in a file.
    if (error == RecordError::not_keeping_up) {
        m_window.messages().show(
            display_path(path) + " is not taking the record fast enough",
            "The program reading it fell behind the device, and waiting for it would have stopped "
            "the console. Recording has stopped; the console goes on showing the device's text. "
            "Record again with Record to File (Ctrl+R) once that program keeps up.");
        return;
    }
    m_window.messages().show("Recording to \"" + display_path(path) + "\" has stopped",
                             "Writing the record failed. " + reason_sentence(error) +
                                 " What was recorded before is kept in the file; the console "
                                 "goes on showing the device's text.");
}

// Whatever was being recorded is stopped first, so at most one record is on. When the new path
// then fails to open, the old record is not taken up again and nothing is recorded.
bool RecordSession::start_recording(const std::string& path, RecordFormat format) {
    stop_recording();
    if (auto error = m_record.open(path, format)) {
        m_window.messages().show("Cannot record to \"" + display_path(path) + "\"",
                                 reason_sentence(error) +
                                     " Choose another file with Record to File (Ctrl+R).");
        show_recording();
        return false;
    }
    show_recording();
    return true;
}

void RecordSession::stop_recording() {
    if (!m_record.is_open())
        return;
    // Copied before the close, because record_failed() names the path after it.
    const std::string path = m_record.path();
    if (auto error = m_record.close()) {
        // No show_recording() is needed on this way out: record_failed() calls it.
        record_failed(path, error);
        return;
    }
    show_recording();
}

// Whether a record is on, and whether its format wants bytes or text, is not asked here or in
// record_text(): both are left to m_record.
void RecordSession::record_bytes(std::span<const std::uint8_t> bytes) {
    if (auto error = m_record.write_bytes(bytes))
        record_failed(m_record.path(), error);
}

void RecordSession::record_text(const std::string& text) {
    if (auto error = m_record.write_text(text))
        record_failed(m_record.path(), error);
}

void RecordSession::on_record_chosen() {
    if (m_record.is_open()) {
        stop_recording();
        return;
    }
    auto chooser = make_save_chooser(m_window, "Record to File", "_Record");
    chooser->set_current_name("session.txt");
    // (GTK's own call: it wants lists that end in a null.)
    const char* formats[] = {"text", "raw", nullptr};
    // Goes with formats by position: the first label belongs to "text", the second to "raw". The
    // ids in formats are what get_choice() gives back below, so they must be names that
    // record_format_named() knows.
    const char* format_labels[] = {"Text: each line with its time",
                                   "Raw: the bytes exactly as received", nullptr};
    gtk_file_chooser_add_choice(GTK_FILE_CHOOSER(chooser->gobj()), "format", "Format:", formats,
                                format_labels);
    chooser->set_choice("format", "text");
    auto* note = Gtk::make_managed<Gtk::Label>(
        "A file that exists is added to at its end; nothing in it is cut.");
    // The choice sits in the chooser's extra box, which must stay; the note goes beside it.
    if (auto* box = dynamic_cast<Gtk::Box*>(chooser->get_extra_widget())) {
        box->pack_start(*note, false, false, 12);
        // A widget added to a GTK 3 dialog's box stays hidden until it is shown itself.
        note->show();
    }
    // The callback runs later, when a file is chosen, and uses this object, which must still exist
    // then. A record begun in the meantime is ended by start_recording().
    m_choosers.show(std::move(chooser), [this](Gtk::FileChooserDialog& c) {
        const std::string path = c.get_filename();
        if (path.empty())
            return;
        const auto format = record_format_named(c.get_choice("format").raw());
        start_recording(path, format.value_or(RecordFormat::text));
    });
}

} // namespace vantle
