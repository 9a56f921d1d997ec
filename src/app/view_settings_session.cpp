// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/view_settings_session.hpp"

#include "app/reason_sentence.hpp"
#include "link/own_files.hpp"

#include <cstdio>

namespace vantle {

// Keeps the window's view settings in step with a settings file. open() loads the file and puts
// its values into the window; after that a signal from the window or its sending part leads to
// on_changed(), which reads the window back, puts the kept value in place of one set for this run
// only, and calls save() if the result differs from m_kept. m_kept is what the file should hold
// and m_saved what it was last known to hold, so a save can tell its own changes apart. An empty
// m_path turns saving off.
ViewSettingsSession::ViewSettingsSession(MainWindow& window) : m_window(window) {
    m_changed = m_window.signal_view_changed().connect([this] { on_changed(); });
    m_sending_changed = m_window.sending().signal_changed().connect([this] { on_changed(); });
}

ViewSettingsSession::~ViewSettingsSession() {
    // This runs before the members are destroyed, so the steps handed over in save() can still use
    // m_path, m_kept and m_saved through `this`.
    m_saving.try_last();
}

void ViewSettingsSession::open(const std::string& path) {
    m_path = path;
    if (m_path.empty())
        return;
    if (leads_to_null_device(m_path)) {
        std::fprintf(stderr, "vantle-console: %s leads to /dev/null, so no settings are kept\n",
                     m_path.c_str());
        // With the path empty, save() returns at once for the rest of the run.
        m_path.clear();
        return;
    }
    std::error_code error;
    m_kept = load_settings(m_path, error);
    // Both start equal, so the first save sees as changed only what differs from the file as read
    // here.
    m_saved = m_kept;
    if (error) {
        std::fprintf(stderr, "vantle-console: the settings could not be read from %s: %s\n",
                     m_path.c_str(), error.message().c_str());
        // Decides both the wording and whether m_path survives below: after not_key_file later
        // changes still go to the file, after any other error save() has no path to write to.
        const bool written_over = error == SettingsError::not_key_file;
        say_failure("The settings could not be read from " + m_path,
                    written_over ? " The console starts with its own; what you change is written "
                                   "in their place."
                                 : " The console starts with its own; what you change is kept "
                                   "for this run only.",
                    error);
        // A file that could not be read is not written over, but for one that holds no settings.
        if (!written_over)
            m_path.clear();
    }
    // The flag for this run can only turn the item on. With false in the file and the flag set,
    // the window shows control codes while m_kept stays false.
    m_window.set_show_control_codes(m_kept.show_control_codes || m_control_codes_for_run);
    m_window.set_show_hex(m_kept.show_hex);
    m_window.set_show_time(m_kept.show_time || m_time_for_run);
    m_window.set_show_sent(m_kept.show_sent);
    m_window.set_carriage_return_moves(m_kept.carriage_return_to_line_start);
    m_window.console().set_font_points(m_kept.font_points);
    m_window.sending().set_send_as(m_send_as_for_run.value_or(m_kept.send_as));
    m_window.sending().set_escapes_in_text(m_kept.escapes_in_text);
    m_window.sending().set_backspace_sends_bs(m_kept.backspace_sends_bs);
}

void ViewSettingsSession::say_failure(const std::string& primary, const std::string& consequence,
                                      std::error_code error) {
    // open() and save() share this flag, so after a read failure a later write failure is told on
    // standard error alone.
    if (m_failure_said)
        return;
    m_failure_said = true;
    m_window.messages().show(primary, reason_sentence(error) + consequence);
}

void ViewSettingsSession::show_control_codes_for_this_run() {
    // Set before the window changes, so that on_changed() already knows the value is for this run
    // and leaves it out of m_kept.
    m_control_codes_for_run = true;
    m_window.set_show_control_codes(true);
}

void ViewSettingsSession::show_time_for_this_run() {
    m_time_for_run = true;
    m_window.set_show_time(true);
}

void ViewSettingsSession::send_as_for_this_run(SendAs mode) {
    // The mode itself is stored, not just a flag, because on_changed() compares it with the
    // current one to see whether the user has picked another.
    m_send_as_for_run = mode;
    m_window.sending().set_send_as(mode);
}

// Reads the state back from the window, values set for this run included; on_changed() has to take
// those out before anything is kept.
ViewSettings ViewSettingsSession::in_force() const {
    const ConsoleView& console = m_window.console();
    return {.show_control_codes = console.shows_control_codes(),
            .show_time = console.shows_time(),
            .carriage_return_to_line_start = console.carriage_return_moves(),
            .font_points = console.font_points(),
            .show_hex = console.shows_hex(),
            .show_sent = console.shows_sent(),
            .send_as = m_window.sending().send_as(),
            .escapes_in_text = m_window.sending().escapes_in_text(),
            .backspace_sends_bs = m_window.sending().backspace_sends_bs()};
}

void ViewSettingsSession::on_changed() {
    const ViewSettings now = in_force();
    // An item an option set is the user's own once the user changes it.
    if (m_control_codes_for_run && !now.show_control_codes)
        m_control_codes_for_run = false;
    if (m_time_for_run && !now.show_time)
        m_time_for_run = false;
    // If the option set one mode and the user picks another, the option is forgotten and the new
    // mode is kept; going back to the first mode later is then kept too.
    if (m_send_as_for_run && now.send_as != *m_send_as_for_run)
        m_send_as_for_run.reset();
    ViewSettings kept = now;
    if (m_control_codes_for_run)
        kept.show_control_codes = m_kept.show_control_codes;
    if (m_time_for_run)
        kept.show_time = m_kept.show_time;
    if (m_send_as_for_run)
        kept.send_as = m_kept.send_as;
    // A change that touches only an item set for this run ends here: with show_time kept as false
    // and shown as true by the option, `kept` still says false and nothing is written.
    if (kept == m_kept)
        return;
    m_kept = kept;
    save();
}

void ViewSettingsSession::save() {
    if (m_path.empty())
        return;
    // Another console's change is kept: only what differs from what this one last read or wrote
    // goes into the file as it is now.
    m_saving.run(
        [this] {
            // m_kept is read when this step runs, not when save() was called, so a later attempt
            // writes the newest settings.
            const std::error_code error = save_settings(m_path, m_kept, m_saved);
            // Moves on only after a successful write; until then the unsaved changes still count
            // as differences for the next save.
            if (!error)
                m_saved = m_kept;
            return error;
        },
        [this](std::error_code error) {
            if (!error || m_write_failure_said)
                return;
            m_write_failure_said = true;
            std::fprintf(stderr, "vantle-console: the settings could not be kept in %s: %s\n",
                         m_path.c_str(), error.message().c_str());
            say_failure("The settings could not be kept in " + m_path,
                        " What you change is kept for this run only.", error);
        });
}

} // namespace vantle
