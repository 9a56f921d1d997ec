// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/settings_file.hpp"

#include "link/error_category.hpp"
#include "link/own_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <memory>
#include <sys/stat.h>

namespace vantle {

namespace {

// Loads view settings from a key file and saves changes back into it. Both directions parse the
// text into a GKeyFile: loading copies each readable key over a default-constructed ViewSettings,
// while saving sets keys in the parsed file, turns it back into text and hands that to
// replace_file. Keys are matched by literal name and group, so the names used for reading and
// writing must stay the same. Nothing is kept between calls: the caller passes the earlier
// settings when only differences are to be written.
constexpr const char* group = "View";
constexpr const char* sending_group = "Sending";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// What the file holds, read as a key file with its comments, to keep what this version does not
// know; an empty one when it holds nothing.
KeyFile key_file_of(const std::string& contents, std::error_code& error) {
    error.clear();
    KeyFile file(g_key_file_new());
    GError* failure = nullptr;
    // A failed parse still gives the caller a usable object: the GError is freed here, and an
    // empty key file replaces the one the failed load worked on.
    if (!g_key_file_load_from_data(file.get(), contents.data(), contents.size(),
                                   G_KEY_FILE_KEEP_COMMENTS, &failure)) {
        g_error_free(failure);
        error = SettingsError::not_key_file;
        file.reset(g_key_file_new());
    }
    return file;
}

// `value` takes what `get` (g_key_file_get_boolean, …_integer) reads for `key`, and keeps its
// default when the key is missing or cannot be read.
template <typename T, typename Read>
void read_value(GKeyFile* file, const char* key, T& value,
                Read (*get)(GKeyFile*, const gchar*, const gchar*, GError**),
                const char* in = group) {
    GError* failure = nullptr;
    const Read read = get(file, in, key, &failure);
    // The getters return FALSE or 0 on failure, which are also valid values, so only the GError
    // tells a missing FontPoints, which leaves 12 in place, from a stored 0.
    if (failure)
        g_error_free(failure);
    else
        value = static_cast<T>(read);
}

// Sets the keys of `settings` that differ from `before` (all of them without it).
void set_changed(GKeyFile* file, const ViewSettings& settings,
                 const std::optional<ViewSettings>& before) {
    // The pointer to member reads the same field from both structs. If show_hex was false and is
    // now true, ShowBytesInHex is set; if it is equal in both, the key keeps whatever the file
    // holds.
    auto boolean = [&](const char* key, bool ViewSettings::*field, const char* in = group) {
        if (!before || (*before).*field != settings.*field)
            g_key_file_set_boolean(file, in, key, settings.*field);
    };
    boolean("ShowControlCodes", &ViewSettings::show_control_codes);
    boolean("ShowBytesInHex", &ViewSettings::show_hex);
    boolean("ShowTime", &ViewSettings::show_time);
    boolean("ShowWhatIsSent", &ViewSettings::show_sent);
    boolean("CarriageReturnToLineStart", &ViewSettings::carriage_return_to_line_start);
    if (!before || before->font_points != settings.font_points)
        g_key_file_set_integer(file, group, "FontPoints", settings.font_points);
    if (!before || before->send_as != settings.send_as)
        g_key_file_set_string(file, sending_group, "SendAs",
                              std::string(send_as_choice(settings.send_as).name).c_str());
    boolean("EscapesInText", &ViewSettings::escapes_in_text, sending_group);
    boolean("BackspaceSendsBS", &ViewSettings::backspace_sends_bs, sending_group);
}

} // namespace

const std::error_category& settings_category() {
    static const MessageCategory category("settings", {"It is not a key file of settings"});
    return category;
}

std::error_code make_error_code(SettingsError error) {
    return {static_cast<int>(error), settings_category()};
}

std::string default_settings_path() {
    return xdg_file_path("XDG_CONFIG_HOME", ".config", "settings.ini");
}

ViewSettings load_settings(const std::string& path, std::error_code& error) {
    error.clear();
    ViewSettings settings;
    if (leads_to_null_device(path))
        return settings;
    unique_fd fd = open_regular_file(path, O_RDONLY, 0, error);
    if (!fd) {
        // Only a missing file is forgiven. Other failures, such as a denied permission, reach the
        // caller along with the defaults.
        if (error == std::errc::no_such_file_or_directory)
            error.clear();
        return settings;
    }
    const std::string contents = read_whole_file(fd.get(), error);
    if (error)
        return settings;
    // No early return on not_key_file: the key file is then empty, so the reads below all miss and
    // the defaults stand, with `error` still set.
    KeyFile file = key_file_of(contents, error);
    read_value(file.get(), "ShowControlCodes", settings.show_control_codes, g_key_file_get_boolean);
    read_value(file.get(), "ShowBytesInHex", settings.show_hex, g_key_file_get_boolean);
    read_value(file.get(), "ShowTime", settings.show_time, g_key_file_get_boolean);
    read_value(file.get(), "ShowWhatIsSent", settings.show_sent, g_key_file_get_boolean);
    read_value(file.get(), "CarriageReturnToLineStart", settings.carriage_return_to_line_start,
               g_key_file_get_boolean);
    read_value(file.get(), "FontPoints", settings.font_points, g_key_file_get_integer);
    // A missing key gives null and skips the block; a name that send_as_named does not know keeps
    // the default. The string belongs to the caller, hence the g_free.
    if (gchar* name = g_key_file_get_string(file.get(), sending_group, "SendAs", nullptr)) {
        settings.send_as = send_as_named(name).value_or(settings.send_as);
        g_free(name);
    }
    read_value(file.get(), "EscapesInText", settings.escapes_in_text, g_key_file_get_boolean,
               sending_group);
    read_value(file.get(), "BackspaceSendsBS", settings.backspace_sends_bs, g_key_file_get_boolean,
               sending_group);
    return settings;
}

std::error_code save_settings(const std::string& path, const ViewSettings& settings,
                              const std::optional<ViewSettings>& changed_from) {
    // An empty `changed_from` never equals `settings`, so a full save goes on; equal settings
    // return before the file is opened or created.
    if (changed_from == settings || leads_to_null_device(path))
        return {};
    std::error_code error;
    // The lock is the file's own; a file made for it has the mode the new one gets.
    const FileToChange held = open_to_change(path, O_RDWR | O_CREAT, 0666, error);
    // `held` has to live until replace_file is done: letting go of the lock sooner would let
    // another console save in between and lose its change.
    if (!held.fd)
        return error;
    // What is not a key file at all is no one's settings: it is written over.
    KeyFile file = key_file_of(held.contents, error);
    set_changed(file.get(), settings, changed_from);
    gsize size = 0;
    gchar* data = g_key_file_to_data(file.get(), &size, nullptr);
    const std::string written(data, size);
    g_free(data);
    struct stat st {};
    // The replacement keeps the old file's permissions. The mask drops the file type bits: 0100640
    // becomes 0640.
    const mode_t mode = ::fstat(held.fd.get(), &st) == 0 ? st.st_mode & 07777 : 0644;
    return replace_file(held.path, written, mode);
}

} // namespace vantle
