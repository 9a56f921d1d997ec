// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/own_files.hpp"

#include "link/error_category.hpp"
#include "link/fd_io.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantle {

namespace {

// As the kernel counts them before it gives up with ELOOP.
constexpr int max_link_hops = 40;

// Another program may put a file of its own in place of the one locked, again and again; the
// lock is given up on after this many.
constexpr int max_replaced = 100;

// Callers pass a mode that has already failed S_ISREG; a kind with no value of its own falls
// through to not_regular.
std::error_code kind_error(mode_t mode) {
    if (S_ISDIR(mode))
        return FileError::folder;
    if (S_ISFIFO(mode))
        return FileError::named_pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileError::device;
    if (S_ISSOCK(mode))
        return FileError::socket;
    return FileError::not_regular;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be put before a
// relative link target.
std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An inode number is unique only within one file system, so the device must match too.
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

// Error categories compare by address, so every FileError code must refer to this one static
// object.
const std::error_category& file_category() {
    // In the order of FileError.
    static const MessageCategory category(
        "file", {"It is a folder", "It is a named pipe", "It is a device", "It is a socket",
                 "It is not a regular file", "Locked by another program for too long"});
    return category;
}

// Lets a FileError be returned or assigned directly as a std::error_code, as kind_error() does.
std::error_code make_error_code(FileError error) {
    return {static_cast<int>(error), file_category()};
}

std::string xdg_file_path(const char* variable, const char* in_home, const char* name) {
    const std::string tail = std::string("/vantle-console/") + name;
    // A relative value is passed over as if unset; if HOME is not absolute either, the result is
    // empty.
    if (const char* folder = std::getenv(variable); folder != nullptr && folder[0] == '/')
        return folder + tail;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::string(home) + "/" + in_home + tail;
    return {};
}

std::error_code make_folders(const std::string& folder) {
    // The added slash makes the loop reach the last folder too: "/a/b" becomes "/a/b/", which
    // makes "/a" and then "/a/b". The search starts at 1 to skip the root.
    const std::string path = folder + "/";
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return last_error();
    }
    return {};
}

// stat follows links and the device numbers are compared, so a link or another node for the same
// device matches. A path that cannot be looked up gives false.
bool leads_to_null_device(const std::string& path) {
    struct stat st {};
    struct stat null {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

std::string where_it_leads(const std::string& path, std::error_code& error) {
    error.clear();
    std::string at = path;
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // A missing file is no error: the path returned is where the link points, and the
            // caller may create the file there.
            if (errno != ENOENT)
                error = last_error();
            return at;
        }
        if (!S_ISLNK(st.st_mode))
            return at;
        // Some links, such as those in /proc, report a size of 0, hence the fallback of 256.
        // readlink adds no terminator, so the count it returns sets the length.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n < 0) {
            error = last_error();
            return at;
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/link" pointing to "../b"
        // becomes "/a/../b".
        at = target.starts_with('/') ? target : folder_of(at) + "/" + target;
    }
    error = {ELOOP, std::generic_category()};
    return at;
}

unique_fd open_regular_file(const std::string& path, int flags, mode_t mode,
                            std::error_code& error) {
    error.clear();
    // Looked at before it is opened: opening a serial port raises its modem lines, and opening
    // a tape rewinds it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = kind_error(st.st_mode);
            return {};
        }
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        // A missing file passes only when the flags allow creating it.
        error = last_error();
        return {};
    }
    unique_fd fd = open_nonblocking(path, flags, mode);
    if (!fd) {
        error = errno == EISDIR ? make_error_code(FileError::folder) : last_error();
        return {};
    }
    if (::fstat(fd.get(), &st) != 0) {
        error = last_error();
        return {};
    }
    // Checked again on the open descriptor, since the path may have come to name something else
    // after the first look.
    if (!S_ISREG(st.st_mode)) {
        error = kind_error(st.st_mode);
        return {};
    }
    return fd;
}

unique_fd open_locked_file(const std::string& path, int flags, mode_t mode,
                           std::error_code& error) {
    for (int tries = 0; tries < max_replaced; ++tries) {
        unique_fd fd = open_regular_file(path, flags, mode, error);
        if (!fd)
            return {};
        // LOCK_NB makes this return at once instead of stopping the main loop while another
        // program holds the lock.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks (EINVAL, ENOLCK) keeps the file usable, unshared.
            if (errno == EWOULDBLOCK) {
                error = FileError::locked;
                return {};
            }
        }
        // Another console may have put a rewritten file in place while this one opened it: the
        // lock it holds is then on a file nobody reads any more.
        struct stat held {};
        struct stat named {};
        // The lock counts only if the path still names the file that is held; otherwise the next
        // round opens the path again.
        if (::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            same_file(held, named))
            return fd;
    }
    error = FileError::locked;
    return {};
}

FileToChange open_to_change(const std::string& path, int flags, mode_t mode,
                            std::error_code& error) {
    FileToChange file;
    if (const auto slash = path.rfind('/'); slash != std::string::npos && slash != 0)
        if ((error = make_folders(path.substr(0, slash))))
            return file;
    // The resolved path is kept in the result, so that a later replace_file() renames over the
    // target and the link stays a link.
    file.path = where_it_leads(path, error);
    if (error)
        return file;
    file.fd = open_locked_file(file.path, flags, mode, error);
    if (file.fd)
        file.contents = read_whole_file(file.fd.get(), error);
    if (error)
        file.fd = {};
    return file;
}

void make_private(int fd) {
    struct stat st {};
    // Takes access away from group and others and never adds any: 0644 becomes 0600. Files of
    // another user are left alone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
}

std::string read_whole_file(int fd, std::error_code& error) {
    error.clear();
    std::string contents;
    std::uint8_t buffer[16384];
    for (;;) {
        // What has been read so far is the next offset, so the descriptor's own position does not
        // matter.
        const std::size_t n =
            read_at(fd, buffer, static_cast<std::int64_t>(contents.size()), error);
        // On an error the contents may be partial, so callers must look at `error` before using
        // them.
        if (error || n == 0)
            return contents;
        contents.append(buffer, buffer + n);
    }
}

// Writes a new file beside the old one and renames it into place, so a reader opening `path` finds
// either the old contents or the whole new ones.
std::error_code replace_file(const std::string& path, std::string_view contents, mode_t mode) {
    const std::string temporary = path + ".new";
    // Made afresh, never one found there: that could be a link, or another's file.
    ::unlink(temporary.c_str());
    unique_fd fd(::open(temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd)
        return last_error();
    // The file is this program's own and new, so its mode can be given whole, the umask aside.
    if (::fchmod(fd.get(), mode) != 0 && errno != EPERM)
        return last_error();
    std::error_code error = write_all(fd.get(), bytes_of(contents));
    // release() comes first so that the descriptor is not closed a second time. The result is
    // checked because close can report a write that failed late, and the rename must not follow
    // then.
    if (!error && ::close(fd.release()) != 0)
        error = last_error();
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = last_error();
    if (error)
        ::unlink(temporary.c_str());
    return error;
}

// Writes into the file in place, unlike replace_file(), so an existing file keeps its mode and its
// links. O_TRUNC takes effect only after open_regular_file() has looked at what the path names.
std::error_code write_regular_file(const std::string& path, std::string_view contents) {
    std::error_code error;
    unique_fd fd = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666, error);
    if (!fd)
        return error;
    if (auto failed = write_all(fd.get(), bytes_of(contents)))
        return failed;
    if (::close(fd.release()) != 0)
        return last_error();
    return {};
}

} // namespace vantle
