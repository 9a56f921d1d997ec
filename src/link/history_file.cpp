#include "link/history_file.hpp"

#include "link/fd_io.hpp"
#include "link/unique_fd.hpp"
#include "protocol/command_history.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace vantle {

namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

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
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno != ENOENT)
            error = last_error();
        return {};
    }
    const std::string contents = read_all(fd.get(), error);
    return error ? std::vector<std::string>{} : decode_history(contents);
}

std::error_code append_history(const std::string& path, std::string_view command,
                               std::size_t keep) {
    if (auto error = make_folders(path))
        return error;
    for (;;) {
        unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        if (!fd)
            return last_error();
        if (::flock(fd.get(), LOCK_EX) != 0)
            return last_error();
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
