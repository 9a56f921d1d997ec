// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A write to one of the console's own files that another console's lock holds off is tried
// again from a timer, so the window never waits for a lock: another console holds it for a
// moment only, and one held for longer (a stuck lock on a network file system) costs the write,
// never the window its life.

#include "ui/scoped_connection.hpp"

#include <chrono>
#include <functional>
#include <system_error>

namespace vantle {

class LockRetry {
public:
    // One try; FileError::locked means "again later".
    using Attempt = std::function<std::error_code()>;
    // The last try's result: none, another failure, or still locked once the patience is over.
    using Finished = std::function<void(std::error_code)>;

    static constexpr std::chrono::milliseconds pause{25};
    static constexpr std::chrono::milliseconds patience{2000};

    LockRetry() = default;
    // Its timer points at this object.
    LockRetry(const LockRetry&) = delete;
    LockRetry& operator=(const LockRetry&) = delete;

    // Tries `attempt` now, and while it is locked again every `pause` until `patience` has
    // passed; then `finished`. Whoever runs it while a try is pending gets the pending one: the
    // attempt given then is not used, and its next try is the pending one's.
    void run(Attempt attempt, Finished finished);
    bool pending() const { return m_timer.connected(); }
    // One last try of the pending attempt, now, for a console that ends.
    void try_last();

private:
    void attempt_now();

    Attempt m_attempt;
    Finished m_finished;
    std::chrono::steady_clock::time_point m_give_up;
    ScopedConnection m_timer;
};

} // namespace vantle
