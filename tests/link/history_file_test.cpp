// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/history_file.hpp"
#include "link/own_files.hpp"
#include "link/unique_fd.hpp"
#include "support/own_file_paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Entries = std::vector<std::string>;

class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vantle-history-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        path = (dir / "state" / "vantle-console" / "history").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    Entries load() {
        std::error_code error;
        Entries entries = load_history(path, error);
        EXPECT_FALSE(error) << error.message();
        return entries;
    }

    // The file, made as another program (or an older console) would have made it.
    void make_file(const std::string& contents, mode_t mode = 0644) {
        fs::create_directories(fs::path(path).parent_path());
        { std::ofstream(path, std::ios::binary) << contents; }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    // One command, as a console adds each it sends.
    std::error_code append(std::string command, std::size_t keep = 1000) {
        return append_history(path, std::span(&command, 1), keep);
    }
    mode_t mode() {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 0777;
    }

    fs::path dir;
    std::string path;
};

TEST_F(HistoryFile, LivesInTheStateFolder) {
    const char* saved_state = std::getenv("XDG_STATE_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied before the loop, as setenv and unsetenv may invalidate what getenv returned.
    // Afterwards the old pointers only tell set from unset.
    const std::string keep_state = saved_state ? saved_state : "";
    const std::string keep_home = saved_home ? saved_home : "";
    struct Case {
        const char* state; // nullptr: unset
        const char* home;
        std::string expected;
    };
    // An unset, empty or relative XDG_STATE_HOME falls back to HOME; with neither variable set the
    // path is empty.
    const Case cases[] = {
        {"/s", "/h", "/s/vantle-console/history"},
        {nullptr, "/h", "/h/.local/state/vantle-console/history"},
        {"", "/h", "/h/.local/state/vantle-console/history"},
        {"relative", "/h", "/h/.local/state/vantle-console/history"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(default_history_path(), c.expected);
    }
    saved_state ? ::setenv("XDG_STATE_HOME", keep_state.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    saved_home ? ::setenv("HOME", keep_home.c_str(), 1) : ::unsetenv("HOME");
}

TEST_F(HistoryFile, IsMadeWithItsFoldersForTheUserAlone) {
    EXPECT_EQ(load(), Entries{});
    ASSERT_FALSE(append("first"));
    ASSERT_FALSE(append("back\\slash\nand break"));
    EXPECT_EQ(load(), (Entries{"first", "back\\slash\nand break"}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Commands can hold passwords: a file that others could read is the user's alone once the console
// has opened it, to read it or to add to it.
TEST_F(HistoryFile, AReadableFileIsMadeTheUsersAlone) {
    for (const bool by_append : {false, true}) {
        SCOPED_TRACE(by_append ? "added to" : "read");
        make_file("old\n", 0644);
        if (by_append) {
            ASSERT_FALSE(append("new"));
        }
        EXPECT_EQ(load(), by_append ? (Entries{"old", "new"}) : Entries{"old"});
        EXPECT_EQ(mode(), 0600u);
    }
}

// Bytes that are not UTF-8 come back as the console shows the device's text: valid UTF-8 as it
// is, any other byte as its Latin-1 character.
TEST_F(HistoryFile, EntriesThatAreNotUtf8AreReadAsLatin1) {
    const struct {
        std::string line;
        std::string entry;
    } cases[] = {
        {"caf\xC3\xA9", "caf\u00e9"},
        {"caf\xE9", "caf\u00e9"},
        {"\xFF\xFE ok", "\u00ff\u00fe ok"},
        {"cut \xE2\x82", "cut \u00e2\u0082"},
        {"\xC0\xAF overlong", "\u00c0\u00af overlong"},
        {"\xED\xA0\x80 surrogate", "\u00ed\u00a0\u0080 surrogate"},
    };
    std::string contents;
    Entries expected;
    for (const auto& c : cases) {
        contents += c.line + "\n";
        expected.push_back(c.entry);
    }
    make_file(contents);
    EXPECT_EQ(load(), expected);
}

// Another console (here a second descriptor of this process) holds the lock: the append does not
// wait for it, adding nothing, and says so with an error of its own; the next append once the lock
// is free adds its command.
TEST_F(HistoryFile, ALockHeldElsewhereIsNotWaitedFor) {
    make_file("old\n", 0600);
    unique_fd holder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(test::returns_true_within(10, [&] { return append("lost") == FileError::locked; }));
    EXPECT_EQ(load(), Entries{"old"});
    holder.reset();
    ASSERT_FALSE(append("kept"));
    EXPECT_EQ(load(), (Entries{"old", "kept"}));
}

// Something that is no file where the history should be: refused at once, saying what it is, and
// left as it was. (In a child that ends after a while: an open that waits would hang the test.)
TEST_F(HistoryFile, WhatIsNoFileIsRefusedAtOnceSayingWhatItIs) {
    test::expect_each_refused_at_once(
        dir, path,
        [&] {
            std::error_code error;
            return load_history(path, error).empty() ? error : std::error_code();
        },
        [&] { return append("x"); });
}

// A history kept elsewhere through a link stays so, also once it is rewritten with only the
// newest entries; the file it leads to is the one written, and the user's alone.
TEST_F(HistoryFile, ALinkIsFollowedAndStaysALink) {
    fs::create_directories(fs::path(path).parent_path());
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink("../../elsewhere/commands", path);
    for (int i = 0; i < 30; ++i)
        ASSERT_FALSE(append(std::to_string(i), 10));
    EXPECT_TRUE(test::is_link(path));
    const Entries entries = load();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), "29");
    EXPECT_LE(entries.size(), 11u);
    EXPECT_EQ(test::mode_of((dir / "elsewhere" / "commands").string()), 0600u);
}

// `ln -s /dev/null history`: nothing is kept, the link stays, and the node it leads to is not
// made the user's alone (which, for root, would have been everybody's /dev/null).
TEST_F(HistoryFile, ALinkToTheNullDeviceKeepsNothing) {
    fs::create_directories(fs::path(path).parent_path());
    const std::string null = test::null_device_at(dir / "null");
    const mode_t before = test::mode_of(null);
    fs::create_symlink(null, path);
    EXPECT_EQ(load(), Entries{});
    EXPECT_FALSE(append("secret"));
    EXPECT_EQ(load(), Entries{});
    EXPECT_TRUE(test::is_link(path));
    EXPECT_EQ(test::mode_of(null), before);
}

TEST_F(HistoryFile, KeepsTheNewestEntries) {
    for (int i = 0; i < 250; ++i)
        ASSERT_FALSE(append(std::to_string(i), 100));
    const Entries entries = load();
    ASSERT_GE(entries.size(), 100u);
    ASSERT_LE(entries.size(), 110u);
    EXPECT_EQ(entries.back(), "249");
    EXPECT_EQ(entries.front(), std::to_string(250 - entries.size()));
}

TEST_F(HistoryFile, ALineCutShortStaysItsOwnEntry) {
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << "whole\ncut"; }
    ASSERT_FALSE(append("next"));
    EXPECT_EQ(load(), (Entries{"whole", "cut", "next"}));
}

TEST_F(HistoryFile, AFolderThatCannotBeMadeIsAnError) {
    fs::create_directories(dir);
    { std::ofstream(dir / "state") << "a file, not a folder"; }
    EXPECT_TRUE(append("lost"));
    std::error_code error;
    load_history((dir / "state" / "x").string(), error);
    EXPECT_TRUE(error);
}

// Two consoles at once, each in its own process, while the file is also being rewritten. The file
// holds the newest commands of the two interleaved: whichever console's commands are there run
// without a gap up to the last one it sent.
TEST_F(HistoryFile, TwoConsolesAtOnceLoseNothing) {
    struct Run {
        std::size_t keep;
        int each;
    };
    for (const Run run : {Run{1000, 400}, Run{50, 400}}) {
        SCOPED_TRACE(run.keep);
        fs::remove_all(fs::path(path).parent_path());
        std::vector<pid_t> children;
        for (const char who : {'a', 'b'}) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each tries again while the other holds the lock, as a console does from a
                // timer, for as long as a loaded machine may make the other hold it.
                for (int i = 0; i < run.each; ++i) {
                    const std::string command = who + std::to_string(i);
                    const auto deadline = std::chrono::steady_clock::now() + 20s;
                    std::error_code error;
                    while ((error = append_history(path, std::span(&command, 1), run.keep)) ==
                               FileError::locked &&
                           std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(1ms);
                    if (error)
                        ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(pid);
        }
        for (const pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const Entries entries = load();
        EXPECT_GE(entries.size(), std::min<std::size_t>(run.keep, 2u * run.each));
        EXPECT_LE(entries.size(), run.keep + run.keep / 10);
        for (const char who : {'a', 'b'}) {
            Entries mine;
            std::copy_if(entries.begin(), entries.end(), std::back_inserter(mine),
                         [who](const std::string& e) { return e[0] == who; });
            if (mine.empty() && run.keep < 2u * run.each)
                continue; // all of it older than the newest `keep`
            ASSERT_FALSE(mine.empty());
            EXPECT_EQ(mine.back(), who + std::to_string(run.each - 1));
            for (std::size_t i = 1; i < mine.size(); ++i)
                EXPECT_EQ(std::stoi(mine[i].substr(1)), std::stoi(mine[i - 1].substr(1)) + 1);
        }
    }
}

} // namespace
} // namespace vantle
