// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pump.hpp"
#include "ui/scoped_connection.hpp"

#include <glibmm.h>
#include <gtest/gtest.h>
#include <optional>

namespace vantle {
namespace {

using namespace std::chrono_literals;
using test::pump_for;
using test::pump_until;

// A 5 ms timer that counts its runs into `runs`.
sigc::connection counting_timer(int& runs) {
    return Glib::signal_timeout().connect(
        [&runs] {
            ++runs;
            return true;
        },
        5);
}

TEST(ScopedConnection, ATimerStopsWithItsOwner) {
    int kept = 0;
    int dropped = 0;
    ScopedConnection keeper = counting_timer(kept);
    std::optional<ScopedConnection> owner(counting_timer(dropped));
    ASSERT_TRUE(pump_until([&] { return dropped > 0 && kept > 0; }));
    owner.reset();
    const int seen = dropped;
    pump_for(50ms);
    EXPECT_EQ(dropped, seen) << "the timer ran after its owner was gone";
    EXPECT_GT(kept, 1) << "the other timer stopped too";
}

TEST(ScopedConnection, OneOwnerAtATime) {
    int first = 0;
    int second = 0;
    ScopedConnection a = counting_timer(first);
    ScopedConnection b = std::move(a);
    EXPECT_FALSE(a.connected());
    EXPECT_TRUE(b.connected());
    { ScopedConnection gone = std::move(a); } // an empty one lets nothing go
    EXPECT_TRUE(b.connected());

    // A new connection in its place: the one it held is let go.
    b = counting_timer(second);
    ASSERT_TRUE(pump_until([&] { return second > 1; }));
    const int seen = first;
    pump_for(50ms);
    EXPECT_EQ(first, seen);

    ScopedConnection c;
    c = std::move(b);
    EXPECT_FALSE(b.connected());
    c.disconnect();
    EXPECT_FALSE(c.connected());
    const int stopped = second;
    pump_for(50ms);
    EXPECT_EQ(second, stopped);
}

TEST(ScopedConnection, AHandlerMayLetItselfGo) {
    int runs = 0;
    ScopedConnection self;
    self = Glib::signal_timeout().connect(
        [&] {
            ++runs;
            self.disconnect();
            return true; // would run again, were it still connected
        },
        5);
    ASSERT_TRUE(pump_until([&] { return runs > 0; }));
    pump_for(50ms);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(self.connected());
}

} // namespace
} // namespace vantle
