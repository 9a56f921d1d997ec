// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/display.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantle::test {

namespace {

// GTK's file choosers add every file they return to the recent files of the user's data folder.
// The tests' scratch files have no place in the list of whoever runs them, so each test process
// has a data folder of its own, removed when it ends. (Turning recent files off instead would
// make GTK empty the user's list.)
std::string own_data_folder;
pid_t owner = 0; // a death test's child exits too, and must leave the folder to its parent

void remove_own_data_folder() {
    if (::getpid() != owner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(own_data_folder, ignored);
}

void use_own_data_folder() {
    std::string folder =
        (std::filesystem::temp_directory_path() / "vantle-test-data-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
        return;
    own_data_folder = folder;
    std::atexit(&remove_own_data_folder);
    setenv("XDG_DATA_HOME", own_data_folder.c_str(), 1);
}

// An X server of this process's own. The server picks a free display itself (-displayfd) and
// writes its number to a pipe: choosing one from the lock files first, as `xvfb-run -a` does,
// races when many tests start at once, and the loser talks to the winner's server. The server
// ends with this process, also when it dies.
pid_t own_server = 0;

void end_own_server() {
    if (own_server <= 0 || ::getpid() != owner)
        return;
    ::kill(own_server, SIGTERM);
    ::waitpid(own_server, nullptr, 0);
}

bool start_own_server() {
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                 "1280x1024x24", static_cast<char*>(nullptr));
        std::perror("Xvfb");
        ::_exit(1);
    }
    ::close(fds[1]);
    std::string number;
    char c;
    ssize_t n;
    while ((n = ::read(fds[0], &c, 1)) == 1 || (n < 0 && errno == EINTR))
        if (n == 1) {
            if (c == '\n')
                break;
            number += c;
        }
    ::close(fds[0]);
    if (number.empty()) {
        ::waitpid(pid, nullptr, 0);
        return false;
    }
    own_server = pid;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace

void ensure_display() {
    owner = ::getpid();
    if (std::getenv("DISPLAY") == nullptr) {
        if (!start_own_server()) {
            std::fprintf(stderr, "no display, and Xvfb did not start\n");
            std::exit(1);
        }
        std::atexit(&end_own_server);
    }
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    use_own_data_folder();
}

} // namespace vantle::test
