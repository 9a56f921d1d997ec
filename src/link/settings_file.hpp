// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The console's settings kept across runs, in a GLib key file:
// $XDG_CONFIG_HOME/vantle-console/settings.ini (~/.config/vantle-console/settings.ini by
// default). A setting the file lacks, or holds in a form that cannot be read, keeps its default;
// keys this version does not know are kept as they are when the file is written again.

#include "protocol/send_as.hpp"

#include <string>
#include <system_error>

namespace vantle {

struct ViewSettings {
    bool show_control_codes = false;
    bool show_time = false;
    bool carriage_return_to_line_start = false;
    int font_points = 12;
    bool show_hex = false;
    // How what is typed goes to the device, in a group of its own.
    SendAs send_as = SendAs::command;
    bool escapes_in_text = false;
    bool backspace_sends_bs = false;

    bool operator==(const ViewSettings&) const = default;
};

// The file's path, or empty when neither XDG_CONFIG_HOME nor HOME is an absolute path.
std::string default_settings_path();

// The settings in `path`; a file that is not there holds the defaults and is no error.
ViewSettings load_settings(const std::string& path, std::error_code& error);

// Writes `settings` to `path` in one step (a new file put in its place), making its folders.
std::error_code save_settings(const std::string& path, const ViewSettings& settings);

} // namespace vantle
