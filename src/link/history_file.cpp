// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/history_file.hpp"

#include "link/error_category.hpp"
#include "link/fd_io.hpp"
#include "link/unique_fd.hpp"
#include "protocol/command_history.hpp"
#include "protocol/text_decoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace vantle {

namespace {

std::error_code make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return last_error();
    }
    return {};
}

std::string read_all(int fd, std::error_code& error) {
    std::string contents;
    std::uint8_t buffer[16384];
    for (;;) {
        const std::size_t n =
            read_at(fd, buffer, static_cast<std::int64_t>(contents.size()), error);
        if (error || n == 0)
            return contents;
        contents.append(buffer, buffer + n);
    }
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Opens the history file; commands may hold passwords, so whoever made it, it is the user's alone
// from now on. (A file that is not ours to change is still read.)
unique_fd open_history_file(const std::string& path, int flags) {
    unique_fd fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
    if (fd)
        ::fchmod(fd.get(), 0600);
    return fd;
}

// The lock without waiting, tried again after pauses of up to a few milliseconds until `patience`
// has passed.
std::error_code lock_briefly(int fd, std::chrono::milliseconds patience) {
    constexpr std::chrono::milliseconds longest_pause{8};
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return {};
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return last_error();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return HistoryError::locked;
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min<std::chrono::steady_clock::duration>(2 * pause, longest_pause);
    }
}

// A file edited by hand, or cut inside a character by a crash, may hold bytes that are not UTF-8,
// which the command entry cannot show.
std::string as_text(std::string_view entry) {
    TextDecoder decoder;
    std::string text = decoder.decode(bytes_of(entry));
    return text + decoder.flush();
}

// Writes `entries` to a new file beside `path` and puts it in its place in one step, so a reader
// (or a crash) sees either the old file or the new one whole.
std::error_code rewrite(const std::string& path, std::span<const std::string> entries) {
    std::string contents;
    for (const std::string& entry : entries)
        contents += encode_history_entry(entry) + "\n";
    const std::string temporary = path + ".new";
    unique_fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd)
        return last_error();
    if (auto error = write_all(fd.get(), bytes_of(contents)))
        return error;
    if (::fsync(fd.get()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0)
        return last_error();
    return {};
}

} // namespace

const std::error_category& history_category() {
    static const MessageCategory category("history", {"Locked by another program for too long"});
    return category;
}

std::error_code make_error_code(HistoryError error) {
    return {static_cast<int>(error), history_category()};
}

std::string default_history_path() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/vantle-console/history";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/vantle-console/history";
    return {};
}

std::vector<std::string> load_history(const std::string& path, std::error_code& error) {
    error.clear();
    unique_fd fd = open_history_file(path, O_RDONLY);
    if (!fd) {
        if (errno != ENOENT)
            error = last_error();
        return {};
    }
    const std::string contents = read_all(fd.get(), error);
    if (error)
        return {};
    std::vector<std::string> entries = decode_history(contents);
    for (std::string& entry : entries)
        entry = as_text(entry);
    return entries;
}

std::error_code append_history(const std::string& path, std::string_view command, std::size_t keep,
                               std::chrono::milliseconds patience) {
    if (auto error = make_folders(path))
        return error;
    for (;;) {
        unique_fd fd = open_history_file(path, O_RDWR | O_CREAT | O_APPEND);
        if (!fd)
            return last_error();
        if (auto error = lock_briefly(fd.get(), patience))
            return error;
        // Another console may have put a rewritten file in place while this one waited for the
        // lock: the lock it holds is then on a file nobody reads any more.
        struct stat held {};
        struct stat named {};
        if (::fstat(fd.get(), &held) != 0)
            return last_error();
        if (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev)
            continue;

        std::error_code error;
        const std::string contents = read_all(fd.get(), error);
        if (error)
            return error;
        std::vector<std::string> entries = decode_history(contents);
        if (entries.size() + 1 > keep + keep / 10) {
            entries.emplace_back(command);
            return rewrite(path, std::span(entries).last(keep));
        }
        // A line cut short by a crash stays an entry of its own.
        std::string line = contents.empty() || contents.back() == '\n' ? "" : "\n";
        line += encode_history_entry(command) + "\n";
        return write_all(fd.get(), bytes_of(line));
    }
}

} // namespace vantle
