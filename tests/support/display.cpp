// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/display.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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
    owner = ::getpid();
    std::atexit(&remove_own_data_folder);
    setenv("XDG_DATA_HOME", own_data_folder.c_str(), 1);
}

} // namespace

void ensure_display(int argc, char* argv[]) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("VANTLE_XVFB") == nullptr) {
        setenv("VANTLE_XVFB", "1", 1); // never twice, should xvfb-run not set DISPLAY
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("xvfb-run");
        std::exit(1);
    }
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    use_own_data_folder();
}

} // namespace vantle::test
