// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/serial_link.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace vantle::test {

// Closes the link's port, which holds nothing for the wire (a pseudo-terminal never does), so
// that it closes at once; returns how it went.
inline PortClosed closed_now(SerialLink& link) {
    std::optional<PortClosed> closed;
    link.on_port_closed([&](const PortClosed& c) { closed = c; });
    link.close();
    link.on_port_closed(nullptr);
    EXPECT_TRUE(closed) << "not closed at once";
    EXPECT_FALSE(link.closing());
    return closed.value_or(PortClosed{});
}

} // namespace vantle::test
