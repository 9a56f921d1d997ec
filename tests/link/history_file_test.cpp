/*
 * Tests the command history file through its path lookup, append and load calls. The fixture gives
 * each test its own temporary folder and a path two folders below it that do not exist yet, so the
 * first append has to make them. Most tests append entries, load them back and compare, checking
 * order, trimming and odd content. The last one forks two writers on the same path and checks from
 * the parent what survived.
 */
#include "link/history_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantle {
namespace {

namespace fs = std::filesystem;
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
    // A file that does not exist yet loads as no entries and no error.
    EXPECT_EQ(load(), Entries{});
    ASSERT_FALSE(append_history(path, "first", 1000));
    ASSERT_FALSE(append_history(path, "back\\slash\nand break", 1000));
    EXPECT_EQ(load(), (Entries{"first", "back\\slash\nand break"}));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HistoryFile, KeepsTheNewestEntries) {
    for (int i = 0; i < 250; ++i)
        ASSERT_FALSE(append_history(path, std::to_string(i), 100));
    const Entries entries = load();
    ASSERT_GE(entries.size(), 100u);
    // The file may run up to a tenth over the limit of 100. With 105 entries left, for example,
    // they must be 145 to 249.
    ASSERT_LE(entries.size(), 110u);
    EXPECT_EQ(entries.back(), "249");
    EXPECT_EQ(entries.front(), std::to_string(250 - entries.size()));
}

TEST_F(HistoryFile, ALineCutShortStaysItsOwnEntry) {
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << "whole\ncut"; }
    // The file ends without a line break, so a plain append would give "cutnext".
    ASSERT_FALSE(append_history(path, "next", 1000));
    EXPECT_EQ(load(), (Entries{"whole", "cut", "next"}));
}

TEST_F(HistoryFile, AFolderThatCannotBeMadeIsAnError) {
    fs::create_directories(dir);
    { std::ofstream(dir / "state") << "a file, not a folder"; }
    // A regular file stands where a folder is needed, so the append must fail, and so must a load
    // from beneath it.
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
    // The first run's 800 commands all fit within 1000; the second run must drop old ones again
    // and again to stay between 50 and 55.
    for (const Run run : {Run{1000, 400}, Run{50, 400}}) {
        SCOPED_TRACE(run.keep);
        fs::remove_all(fs::path(path).parent_path());
        std::vector<pid_t> children;
        for (const char who : {'a', 'b'}) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child leaves through _exit, so it never reaches TearDown, which would delete
                // the folder under the other writer. Its exit status carries any failure to the
                // parent.
                for (int i = 0; i < run.each; ++i)
                    if (append_history(path, who + std::to_string(i), run.keep))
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
            // Without the leading letter the numbers must rise by one, so a lost, repeated or
            // reordered command shows.
            for (std::size_t i = 1; i < mine.size(); ++i)
                EXPECT_EQ(std::stoi(mine[i].substr(1)), std::stoi(mine[i - 1].substr(1)) + 1);
        }
    }
}

} // namespace
} // namespace vantle
