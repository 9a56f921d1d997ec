// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.hpp"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program with its output on two pipes or on /dev/null, gathers what it writes and
// returns its exit status. Both waiting methods read through collect and differ in the condition
// they give it. Once finish has reaped the child, m_pid is -1, which running and the destructor
// take to mean that no child is left.
extern char** environ;

namespace vantle::test {

ChildProcess::ChildProcess(std::vector<std::string> args, bool without_display,
                           bool discard_output) {
    std::vector<char*> argv;
    // These pointers lead into args, so it must stay unchanged until posix_spawn has returned.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        if (!without_display || std::strncmp(*e, "DISPLAY=", 8) != 0)
            envp.push_back(*e);
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    m_out_pipe.reset(out[0]);
    m_err_pipe.reset(err[0]);
    // The parent's write ends close when the constructor returns; while one stayed open, reading
    // would never reach end of file.
    const unique_fd out_end(out[1]), err_end(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (discard_output) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out_end.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err_end.get(), STDERR_FILENO);
    }
    const int error = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(error));
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0)
        end_with(SIGKILL, std::chrono::seconds(10));
}

bool ChildProcess::running() const {
    siginfo_t info{};
    // WNOWAIT leaves an ended child unreaped, so finish can still fetch its status; si_pid stays 0
    // while the child runs.
    return m_pid > 0 && ::waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

bool ChildProcess::collect(std::chrono::steady_clock::time_point deadline,
                           const std::function<bool()>& done) {
    while ((m_out_pipe || m_err_pipe) && !done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p[2] = {{m_out_pipe.get(), POLLIN, 0}, {m_err_pipe.get(), POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) < 0)
            return false;
        unique_fd* pipes[2] = {&m_out_pipe, &m_err_pipe};
        std::string* texts[2] = {&m_out, &m_err};
        for (int i = 0; i < 2; ++i) {
            // A hang-up can come with data still in the pipe, so it leads to a read too, and only
            // a read of 0 or less closes the pipe.
            if (!*pipes[i] || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(pipes[i]->get(), buffer, sizeof buffer);
            if (n <= 0)
                pipes[i]->reset();
            else
                texts[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Both pipes may have ended before the condition held, so it is asked once more.
    return done();
}

bool ChildProcess::wait_for_out(std::size_t size, std::chrono::milliseconds timeout) {
    return collect(std::chrono::steady_clock::now() + timeout,
                   [&] { return m_out.size() >= size; });
}

int ChildProcess::finish(std::chrono::milliseconds timeout) {
    // This condition never holds, so collect returns false either way; a pipe still open tells a
    // timeout or failed poll from end of output.
    if (!collect(std::chrono::steady_clock::now() + timeout, [] { return false; }) &&
        (m_out_pipe || m_err_pipe))
        ::kill(m_pid, SIGKILL);
    int status = 0;
    const bool ended = ::waitpid(std::exchange(m_pid, -1), &status, 0) > 0;
    m_out_pipe.reset();
    m_err_pipe.reset();
    // A child that exits with 3 gives 3; one ended by a signal gives -1.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::end_with(int signal, std::chrono::milliseconds timeout) {
    ::kill(m_pid, signal);
    return finish(timeout);
}

} // namespace vantle::test
