// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A pseudo-terminal number given up and taken at once by the next terminal opened on the machine,
// as a terminal window or an ssh login takes it: someone else's terminal at the same path.

#include "support/pty_pair.hpp"
#include "support/pump.hpp"

#include <chrono>
#include <giomm.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantle::test {

class ReusedPty {
public:
    // Opens pseudo-terminals until one gets `path`, then runs the main loop until every watch of
    // this process on its folder has heard of it and had its turn. The kernel gives the lowest
    // number free, so the first one gets it unless another program is quicker (the other test
    // processes open terminals all the time): those opened below it are held until this object
    // goes, and one above it is given up again until that program has let the number go.
    // `path` must be free: its last descriptor closed.
    explicit ReusedPty(const std::string& path) {
        auto monitor = Gio::File::create_for_path(path)->get_parent()->monitor_directory();
        bool created = false;
        monitor->signal_changed().connect([&](const Glib::RefPtr<Gio::File>& file,
                                              const Glib::RefPtr<Gio::File>&,
                                              Gio::FileMonitorEvent event) {
            created |= event == Gio::FILE_MONITOR_EVENT_CREATED && file->get_path() == path;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_pty && std::chrono::steady_clock::now() < until) {
            auto pty = std::make_unique<PtyPair>();
            if (pty->slave_path == path)
                m_pty = std::move(pty);
            else if (number_of(pty->slave_path) < number_of(path))
                m_others.push_back(std::move(pty));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!m_pty) {
            ADD_FAILURE() << "no new pseudo-terminal got " << path;
            return;
        }
        EXPECT_TRUE(pump_until([&] { return created; })) << path << " was not seen coming";
        // The watches of the port heard of it in the same turn as this one: whatever they set off
        // has run once the loop has nothing left to do.
        EXPECT_TRUE(pump_until([] { return !g_main_context_pending(nullptr); }));
    }

    // Null when no terminal got the path.
    PtyPair* get() { return m_pty.get(); }
    PtyPair* operator->() { return m_pty.get(); }

private:
    static unsigned long number_of(const std::string& pts_path) {
        return std::stoul(pts_path.substr(pts_path.find_last_of('/') + 1));
    }

    std::vector<std::unique_ptr<PtyPair>> m_others;
    std::unique_ptr<PtyPair> m_pty;
};

} // namespace vantle::test
