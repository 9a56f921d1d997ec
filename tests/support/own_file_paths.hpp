// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a user may have put where the console keeps a file of its own, for tests of the files'
// code: a named pipe, a folder, a device, links, and a null device of the test's own.

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantle::test {

// Runs `check` in a child process that the system ends after `seconds`: code that waits in an
// open for the other end of a named pipe fails its test instead of hanging it. Whether `check`
// returned true in time.
inline bool returns_true_within(unsigned seconds, const std::function<bool()>& check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A node at `path` for the device `major`, `minor` (the null device is 1, 3; 5, 2 is /dev/ptmx,
// which reads nothing and never ends), made by the test where it may make device nodes (as
// root), so that code which changes the node it opens harms no one's; else the machine's own
// `machines`, which a test then only reads. Returns the one to use.
inline std::string device_at(const std::filesystem::path& path, unsigned major, unsigned minor,
                             const char* machines) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(major, minor)) == 0) {
        ::chmod(path.c_str(), 0666); // the umask aside
        return path.string();
    }
    return machines;
}

inline std::string null_device_at(const std::filesystem::path& path) {
    return device_at(path, 1, 3, "/dev/null");
}

// Something that is no file, made at a path by `make`, and what the console says it is.
struct NotAFile {
    const char* name;
    // Makes it at `path`; what it needs besides goes into the folder `elsewhere`.
    std::function<void(const std::string& path, const std::filesystem::path& elsewhere)> make;
    std::string said;
};

inline std::vector<NotAFile> not_a_file_cases() {
    namespace fs = std::filesystem;
    return {
        {"a named pipe",
         [](const std::string& path, const fs::path&) { ::mkfifo(path.c_str(), 0644); },
         "It is a named pipe"},
        {"a folder", [](const std::string& path, const fs::path&) { fs::create_directory(path); },
         "It is a folder"},
        {"a link to a device",
         [](const std::string& path, const fs::path& elsewhere) {
             fs::create_symlink(device_at(elsewhere / "ptmx", 5, 2, "/dev/ptmx"), path);
         },
         "It is a device"},
        {"a link to a named pipe",
         [](const std::string& path, const fs::path& elsewhere) {
             ::mkfifo((elsewhere / "pipe").c_str(), 0644);
             fs::create_symlink(elsewhere / "pipe", path);
         },
         "It is a named pipe"},
        {"a loop of links",
         [](const std::string& path, const fs::path&) {
             fs::create_symlink(fs::path(path).filename().string() + ".again", path);
             fs::create_symlink(fs::path(path).filename(), path + ".again");
         },
         "Too many levels of symbolic links"},
    };
}

inline mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Puts each of not_a_file_cases() at `path`, in `dir` emptied first, and expects `read` and
// `write` each to fail with its reason within a few seconds (in a child process: an open that
// waits would hang the test), leaving it as it was.
inline void expect_each_refused_at_once(const std::filesystem::path& dir, const std::string& path,
                                        const std::function<std::error_code()>& read,
                                        const std::function<std::error_code()>& write) {
    const std::filesystem::path elsewhere = dir / "elsewhere";
    for (const NotAFile& c : not_a_file_cases()) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_directories(elsewhere);
        c.make(path, elsewhere);
        const mode_t before = mode_of(path);
        EXPECT_TRUE(returns_true_within(10, [&] { return read().message() == c.said; }));
        EXPECT_TRUE(returns_true_within(10, [&] { return write().message() == c.said; }));
        EXPECT_EQ(mode_of(path), before);
    }
}

inline bool is_link(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
}

} // namespace vantle::test
