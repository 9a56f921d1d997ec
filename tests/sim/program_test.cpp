// SPDX-License-Identifier: GPL-3.0-or-later
// The vantle-sim program as a person runs it: a child process, its stdout, the link it makes.

#include "host.hpp"
#include "link/fd_io.hpp"
#include "link/unique_fd.hpp"
#include "sim/boot_log.hpp"
#include "support/scratch_dir.hpp"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantle::sim {
namespace {

using namespace host;

// The destructor kills and reaps a child that is still running, so a test that returns early on a
// failed assertion leaves no process behind.
struct Child {
    pid_t pid = -1;
    unique_fd out; // the child's standard output

    // Blocks until the child ends and gives its exit status, or -1 when a signal ended it. The pid
    // is set to -1 before the wait, so the destructor does not kill a pid that has already been
    // reaped.
    int wait() {
        int status = 0;
        ::waitpid(std::exchange(pid, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
    }
};

// With `log`, the child's standard error (its events) goes into `child.out` too.
void spawn(Child& child, std::vector<std::string> args, bool log = false) {
    args.insert(args.begin(), VANTLE_SIM_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    child.out.reset(pipe_fds[0]);
    const unique_fd write_end(pipe_fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    if (log)
        posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(error, 0) << std::strerror(error);
}

class Program : public test::ScratchDir {};

TEST_F(Program, LinksTheLineServesItAndCleansUpOnSigterm) {
    const auto link = dir / "vantle";
    const auto received = dir / "not" / "yet"; // made by the program
    Child child;
    spawn(child, {"--link", link, "--dir", received, "--greeting", "hi", "--script", "0,ack"},
          true);
    std::string said;
    read_until(child.out.get(), "\n", said);
    const std::string prefix = "vantle-sim: device on ";
    ASSERT_TRUE(said.starts_with(prefix)) << said;
    const std::string slave = said.substr(prefix.size(), said.find('\n') - prefix.size());
    EXPECT_EQ(std::filesystem::read_symlink(link), slave);

    // Greeted at every open: the program holds no descriptor of the line itself, so the device
    // sees each host come and go.
    unique_fd line;
    for (int open = 1; open <= 3; ++open) {
        SCOPED_TRACE(open);
        if (line) {
            line.reset();
            said.clear();
            ASSERT_NE(read_until(child.out.get(), "hang-up\n", said).find("hang-up"),
                      std::string::npos);
        }
        line.reset(::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(line);
        EXPECT_EQ(read_until(line.get(), "\r\n"), "hi\r\n");
    }
    ASSERT_FALSE(write_all(line.get(), line_frame("rcv one.txt 1")));
    EXPECT_EQ(read_until(line.get(), "\r\n"), "send 0\r\n");
    ASSERT_FALSE(write_all(line.get(), answer(bytes("Z"), 0)));
    EXPECT_EQ(read_until(line.get(), "\r\n"), "ack\r\n");

    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    std::ifstream saved(received / "one.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "Z");
}

// With --boot-log, the greeting is followed by the boot log, at every open.
TEST_F(Program, PrintsTheBootLogAfterItsGreeting) {
    const auto link = dir / "vantle";
    Child child;
    spawn(child, {"--link", link, "--greeting", "hi", "--boot-log"});
    std::string said;
    read_until(child.out.get(), "\n", said);
    const unique_fd line(::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(line);
    EXPECT_EQ(read_until(line.get(), "uart:~$ \x1b[0m"), "hi\r\n" + boot_log());
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.wait(), 0);
}

// With --shell, a board's shell: its modes and prompt at every open, its keys read raw.
TEST_F(Program, PlaysAShell) {
    const auto link = dir / "shell";
    Child child;
    spawn(child, {"--link", link, "--greeting", "hi", "--shell"}, true);
    std::string said;
    read_until(child.out.get(), "\n", said);
    const unique_fd line(::open(link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(line);
    EXPECT_EQ(read_until(line.get(), "vantle> "), "hi\r\n\x1b[?1h\x1b[?2004hvantle> ");
    ASSERT_FALSE(write_all(line.get(), bytes("ver\tx\x7f\r")));
    EXPECT_EQ(read_until(line.get(), "vantle> "),
              "version x\b \b\r\nvantle-sim shell 1.0\r\nvantle> ");
    said.clear();
    EXPECT_NE(read_until(child.out.get(), "shell line: \"version \"\n", said).find("version"),
              std::string::npos)
        << said;
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.wait(), 0);
}

// A cut line says its seed, so a failing run can be repeated with it.
TEST_F(Program, SaysTheSeedOfASplitLine) {
    Child child;
    spawn(child, {"--split", "--seed", "12345", "--baud", "115200", "--greeting", ""});
    const std::string said = read_until(child.out.get(), "repeats it)\n");
    EXPECT_TRUE(said.starts_with("vantle-sim: device on ")) << said;
    EXPECT_TRUE(
        said.ends_with("\nvantle-sim: output cut with seed 12345 (--seed 12345 repeats it)\n"))
        << said;
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(Program, RefusesBadArgumentsAndNeverReplacesAFile) {
    const auto file = dir / "ttyS9";
    std::ofstream(file) << "keep";
    // "$XDG_RUNTIME_DIR/vantle-sim" with the variable unset, as a root shell has it.
    const std::string at_root = "/vantle-sim-test-" + std::to_string(::getpid());
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--link", file}, 1},
        {{"--link", at_root}, 2},
        {{"--link", dir / "no such folder" / "vantle"}, 2},
        {{"--link", file / "vantle"}, 2},
        {{"--script", "0,x"}, 2},
        {{"--dir"}, 2},
        {{"--baud", "0"}, 2},
        {{"--baud", "fast"}, 2},
        {{"--split", "--seed", "-1"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        Child child;
        spawn(child, c.args);
        // A simulator that takes what it should refuse runs until it is ended: here, after 5 s.
        siginfo_t info{};
        for (int i = 0; i < 500; ++i) {
            info.si_pid = 0;
            if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) !=
                    0 ||
                info.si_pid != 0)
                break;
            ::usleep(10000);
        }
        if (info.si_pid == 0)
            ::kill(child.pid, SIGKILL);
        EXPECT_EQ(child.wait(), c.status);
    }
    std::error_code error;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at_root, error)));
    std::filesystem::remove(at_root, error);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

} // namespace
} // namespace vantle::sim
