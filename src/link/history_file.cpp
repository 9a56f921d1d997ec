// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/history_file.hpp"

#include "link/fd_io.hpp"
#include "link/own_files.hpp"
#include "protocol/command_history.hpp"
#include "protocol/text_decoder.hpp"

#include <fcntl.h>

namespace vantle {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string encoded(std::span<const std::string> entries) {
    std::string contents;
    for (const std::string& entry : entries)
        contents += encode_history_entry(entry) + "\n";
    return contents;
}

} // namespace

std::string default_history_path() {
    return xdg_file_path("XDG_STATE_HOME", ".local/state", "history");
}

std::vector<std::string> load_history(const std::string& path, std::error_code& error) {
    error.clear();
    if (leads_to_null_device(path))
        return {};
    // Commands may hold passwords: whoever made the file, it is the user's alone from now on.
    unique_fd fd = open_regular_file(path, O_RDONLY, 0, error);
    if (!fd) {
        if (error == std::errc::no_such_file_or_directory)
            error.clear();
        return {};
    }
    make_private(fd.get());
    const std::string contents = read_whole_file(fd.get(), error);
    if (error)
        return {};
    std::vector<std::string> entries = decode_history(contents);
    // A file edited by hand, or cut inside a character by a crash, may hold bytes that are not
    // UTF-8, which the command entry cannot show.
    for (std::string& entry : entries)
        entry = decoded_text(entry);
    return entries;
}

std::error_code append_history(const std::string& path, std::span<const std::string> commands,
                               std::size_t keep) {
    if (commands.empty() || leads_to_null_device(path))
        return {};
    std::error_code error;
    const FileToChange file = open_to_change(path, O_RDWR | O_CREAT | O_APPEND, 0600, error);
    if (!file.fd)
        return error;
    make_private(file.fd.get());
    const std::string& contents = file.contents;
    std::vector<std::string> entries = decode_history(contents);
    if (entries.size() + commands.size() > keep + keep / 10) {
        entries.insert(entries.end(), commands.begin(), commands.end());
        // Put in place under the lock, which the next console takes on the new file.
        return replace_file(file.path,
                            encoded(std::span(entries).last(std::min(keep, entries.size()))), 0600);
    }
    // A line cut short by a crash stays an entry of its own.
    std::string lines = contents.empty() || contents.back() == '\n' ? "" : "\n";
    lines += encoded(commands);
    return write_all(file.fd.get(), bytes_of(lines));
}

} // namespace vantle
