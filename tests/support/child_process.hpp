// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/unique_fd.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantle::test {

// A program run as a child, as a person runs it from a shell: its standard output and error are
// collected, and it is killed if the test leaves it running.
class ChildProcess {
public:
    // Starts `args[0]` with the rest as its arguments; `without_display` removes DISPLAY from
    // its environment; `discard_output` sends its output to /dev/null instead, for a program
    // that talks more than a pipe holds while nobody reads it.
    ChildProcess(std::vector<std::string> args, bool without_display = false,
                 bool discard_output = false);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Whether it has not ended yet (it is not reaped: finish() still gives its status).
    bool running() const;
    // Collects its output until its standard output holds at least `size` bytes, at most
    // `timeout`; returns whether it does.
    bool wait_for_out(std::size_t size,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Collects its output until it ends, at most `timeout`; returns its exit status, or -1 when
    // it had to be killed or ended by a signal.
    int finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Sends it `signal`, then as finish().
    int end_with(int signal, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    const std::string& out() const { return m_out; }
    const std::string& err() const { return m_err; }

private:
    // Collects output until `done` holds, both pipes are at their end, or `deadline` passes;
    // returns whether `done` holds.
    bool collect(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);

    pid_t m_pid = -1;
    unique_fd m_out_pipe, m_err_pipe;
    std::string m_out, m_err;
};

} // namespace vantle::test
