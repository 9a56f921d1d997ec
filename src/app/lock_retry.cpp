// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lock_retry.hpp"

#include "link/own_files.hpp"

#include <glibmm/main.h>

namespace vantle {

// Makes one attempt at a time, at once and then from a repeating timer while the file is locked,
// and hands the last result to the handler. The connected timer is what marks an attempt as
// pending.
void LockRetry::run(Attempt attempt, Finished finished) {
    if (pending())
        return;
    m_attempt = std::move(attempt);
    m_finished = std::move(finished);
    m_give_up = std::chrono::steady_clock::now() + patience;
    attempt_now();
}

void LockRetry::try_last() {
    if (!pending())
        return;
    m_timer.disconnect();
    // With the deadline at now, a lock still held counts as the final result.
    m_give_up = std::chrono::steady_clock::now();
    attempt_now();
}

void LockRetry::attempt_now() {
    const std::error_code error = m_attempt();
    if (error == FileError::locked && std::chrono::steady_clock::now() < m_give_up) {
        // A try made by the timer finds it connected and lets it repeat.
        if (!pending())
            m_timer = Glib::signal_timeout().connect(
                [this] {
                    attempt_now();
                    return pending();
                },
                static_cast<unsigned>(pause.count()));
        return;
    }
    m_timer.disconnect();
    // Moved out first: the handler may run this object again.
    Finished finished = std::move(m_finished);
    m_attempt = nullptr;
    if (finished)
        finished(error);
}

} // namespace vantle
