// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console's settings kept across runs, in a GLib key file:
// $XDG_CONFIG_HOME/vantle-console/settings.ini (~/.config/vantle-console/settings.ini by
// default). A setting the file lacks, or holds in a form that cannot be read, keeps its default;
// keys this version does not know are kept as they are when the file is written again.
//
// Several consoles may share the file, each on its own device. A save therefore writes only the
// settings that its console changed, into the file as it is then, under the file's lock, which it
// never waits for: a change of another console's is kept. The file is one of the console's own
// (own_files.hpp): a link is followed and stays a link, and one to /dev/null keeps nothing.

#include "protocol/send_as.hpp"

#include <optional>
#include <string>
#include <system_error>

namespace vantle {

struct ViewSettings {
    bool show_control_codes = false;
    bool show_time = false;
    bool carriage_return_to_line_start = false;
    int font_points = 12;
    bool show_hex = false;
    bool show_sent = false;
    // How what is typed goes to the device, in a group of its own.
    SendAs send_as = SendAs::command;
    bool escapes_in_text = false;
    bool backspace_sends_bs = false;

    bool operator==(const ViewSettings&) const = default;
};

// Why the settings cannot be read, besides the system's errors and the file's (FileError).
enum class SettingsError {
    not_key_file = 1, // what the file holds is not a key file at all
};
const std::error_category& settings_category();
std::error_code make_error_code(SettingsError error);

// The file's path, or empty when neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::string default_settings_path();

// The settings in `path`; a file that is not there, or /dev/null, holds the defaults and is no
// error.
ViewSettings load_settings(const std::string& path, std::error_code& error);

// Writes to `path`, making its folders, each setting in which `settings` differs from
// `changed_from` (every one without it), and keeps the rest of the file as it is now. The new
// file is put in place of the old in one step. Fails with FileError::locked, writing nothing,
// while another program holds the file's lock.
std::error_code save_settings(const std::string& path, const ViewSettings& settings,
                              const std::optional<ViewSettings>& changed_from = std::nullopt);

} // namespace vantle

template <> struct std::is_error_code_enum<vantle::SettingsError> : std::true_type {};
