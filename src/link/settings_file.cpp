// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/settings_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <glib.h>
#include <memory>

namespace vantle {

namespace {

constexpr const char* group = "View";
constexpr const char* sending_group = "Sending";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

// GLib reports file errors in its own domain; the caller wants errno's meaning.
std::error_code code_of(GError* error) {
    int value = EIO;
    if (error->domain == G_FILE_ERROR)
        switch (error->code) {
        case G_FILE_ERROR_ACCES:
        case G_FILE_ERROR_PERM:
            value = EACCES;
            break;
        case G_FILE_ERROR_NOENT:
            value = ENOENT;
            break;
        case G_FILE_ERROR_ISDIR:
            value = EISDIR;
            break;
        case G_FILE_ERROR_NOSPC:
            value = ENOSPC;
            break;
        case G_FILE_ERROR_ROFS:
            value = EROFS;
            break;
        case G_FILE_ERROR_NOTDIR:
            value = ENOTDIR;
            break;
        default:
            break;
        }
    else if (error->domain == G_KEY_FILE_ERROR)
        value = EILSEQ; // not a key file at all
    g_error_free(error);
    return {value, std::generic_category()};
}

// The file as it is, to keep what this version does not know; an empty one when it is missing.
KeyFile read_file(const std::string& path, std::error_code& error) {
    KeyFile file(g_key_file_new());
    GError* failure = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(),
                                   static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS),
                                   &failure)) {
        const bool missing = g_error_matches(failure, G_FILE_ERROR, G_FILE_ERROR_NOENT);
        error = code_of(failure);
        if (missing)
            error.clear();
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
    if (failure)
        g_error_free(failure);
    else
        value = static_cast<T>(read);
}

} // namespace

std::string default_settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/vantle-console/settings.ini";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config/vantle-console/settings.ini";
    return {};
}

ViewSettings load_settings(const std::string& path, std::error_code& error) {
    error.clear();
    ViewSettings settings;
    KeyFile file = read_file(path, error);
    read_value(file.get(), "ShowControlCodes", settings.show_control_codes, g_key_file_get_boolean);
    read_value(file.get(), "ShowBytesInHex", settings.show_hex, g_key_file_get_boolean);
    read_value(file.get(), "ShowTime", settings.show_time, g_key_file_get_boolean);
    read_value(file.get(), "CarriageReturnToLineStart", settings.carriage_return_to_line_start,
               g_key_file_get_boolean);
    read_value(file.get(), "FontPoints", settings.font_points, g_key_file_get_integer);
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

std::error_code save_settings(const std::string& path, const ViewSettings& settings) {
    std::error_code error;
    KeyFile file = read_file(path, error);
    if (error && error != std::errc::illegal_byte_sequence)
        return error; // an unreadable file is not written over blindly
    g_key_file_set_boolean(file.get(), group, "ShowControlCodes", settings.show_control_codes);
    g_key_file_set_boolean(file.get(), group, "ShowBytesInHex", settings.show_hex);
    g_key_file_set_boolean(file.get(), group, "ShowTime", settings.show_time);
    g_key_file_set_boolean(file.get(), group, "CarriageReturnToLineStart",
                           settings.carriage_return_to_line_start);
    g_key_file_set_integer(file.get(), group, "FontPoints", settings.font_points);
    g_key_file_set_string(file.get(), sending_group, "SendAs",
                          std::string(send_as_choice(settings.send_as).name).c_str());
    g_key_file_set_boolean(file.get(), sending_group, "EscapesInText", settings.escapes_in_text);
    g_key_file_set_boolean(file.get(), sending_group, "BackspaceSendsBS",
                           settings.backspace_sends_bs);
    gchar* folder = g_path_get_dirname(path.c_str());
    const int made = g_mkdir_with_parents(folder, 0700);
    const int made_errno = errno;
    g_free(folder);
    if (made != 0)
        return {made_errno, std::generic_category()};
    GError* failure = nullptr;
    if (!g_key_file_save_to_file(file.get(), path.c_str(), &failure))
        return code_of(failure);
    return {};
}

} // namespace vantle
