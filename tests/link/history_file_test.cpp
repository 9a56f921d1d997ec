// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/history_file.hpp"
#include "link/unique_fd.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    const std::string keep_state = saved_state ? saved_state : "";
    const std::string keep_home = saved_home ? saved_home : "";
    struct Case {
        const char* state; // nullptr: unset
        const char* home;
        std::string expected;
    };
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
    ASSERT_FALSE(append_history(path, "first", 1000));
    ASSERT_FALSE(append_history(path, "back\\slash\nand break", 1000));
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
            ASSERT_FALSE(append_history(path, "new", 1000));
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

// Another console (here a second descriptor of this process) holds the lock and does not let go:
// the append gives up after its moment with an error of its own, adding nothing, and the next
// append once the lock is free adds its command.
TEST_F(HistoryFile, ALockHeldElsewhereIsNotWaitedFor) {
    make_file("old\n", 0600);
    unique_fd holder(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    auto append =
        std::async(std::launch::async, [&] { return append_history(path, "lost", 1000); });
    const bool returned = append.wait_for(20s) == std::future_status::ready;
    holder.reset(); // an append that waits for the lock ends now, so the test fails, not hangs
    EXPECT_TRUE(returned) << "the append waited for the lock";
    const std::error_code error = append.get();
    EXPECT_EQ(error, HistoryError::locked) << error.message();
    EXPECT_FALSE(error.message().empty());
    EXPECT_EQ(load(), Entries{"old"});

    ASSERT_FALSE(append_history(path, "kept", 1000));
    EXPECT_EQ(load(), (Entries{"old", "kept"}));
}

TEST_F(HistoryFile, KeepsTheNewestEntries) {
    for (int i = 0; i < 250; ++i)
        ASSERT_FALSE(append_history(path, std::to_string(i), 100));
    const Entries entries = load();
    ASSERT_GE(entries.size(), 100u);
    ASSERT_LE(entries.size(), 110u);
    EXPECT_EQ(entries.back(), "249");
    EXPECT_EQ(entries.front(), std::to_string(250 - entries.size()));
}

TEST_F(HistoryFile, ALineCutShortStaysItsOwnEntry) {
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << "whole\ncut"; }
    ASSERT_FALSE(append_history(path, "next", 1000));
    EXPECT_EQ(load(), (Entries{"whole", "cut", "next"}));
}

TEST_F(HistoryFile, AFolderThatCannotBeMadeIsAnError) {
    fs::create_directories(dir);
    { std::ofstream(dir / "state") << "a file, not a folder"; }
    EXPECT_TRUE(append_history(path, "lost", 1000));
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
                // Each waits for the other's lock as long as a loaded machine may make it hold it.
                for (int i = 0; i < run.each; ++i)
                    if (append_history(path, who + std::to_string(i), run.keep, 20s))
                        ::_exit(1);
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
