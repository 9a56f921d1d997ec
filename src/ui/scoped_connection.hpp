// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sigc++/sigc++.h>
#include <utility>

namespace vantle {

// A signal connection, or a timer, that ends with its owner: disconnected when it is destroyed or
// given another, so that no slot runs on an object that is gone.
class ScopedConnection {
public:
    ScopedConnection() = default;
    // Implicit, so that `m_timer = Glib::signal_timeout().connect(...)` reads as it would with a
    // plain connection.
    ScopedConnection(sigc::connection connection) : m_connection(std::move(connection)) {}
    // What sigc::signal::connect returns.
    template <typename Slot>
    ScopedConnection(const sigc::slot_iterator<Slot>& slot) : m_connection(slot) {}
    ScopedConnection(ScopedConnection&& other) noexcept
        : m_connection(std::exchange(other.m_connection, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_connection = std::exchange(other.m_connection, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { disconnect(); }

    void disconnect() { m_connection.disconnect(); }
    bool connected() const { return m_connection.connected(); }

private:
    sigc::connection m_connection;
};

} // namespace vantle
