// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <giomm.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantle {

// Waits for a port's node to come back after it went away, without polling: the folder that holds
// the path is watched (inotify, through Gio::FileMonitor), and, where the path is a link, the
// folder of each node it leads to, so that a node that udev makes afresh under /dev is seen as
// well as its link in /dev/serial/by-id. A folder that does not exist yet is watched through the
// nearest one that does. Every change there is reported, once per turn of the main loop; what it
// means is for the caller to find out.
class PortWatch {
public:
    using Changed = std::function<void()>;

    PortWatch() = default;
    PortWatch(const PortWatch&) = delete;
    PortWatch& operator=(const PortWatch&) = delete;
    ~PortWatch() { stop(); }

    void start(const std::string& path, Changed changed);
    void stop();
    bool active() const { return !m_path.empty(); }
    // The folders watched now, for tests.
    const std::vector<std::string>& folders() const { return m_folders; }

private:
    void watch_the_way();
    void on_change();

    std::string m_path;
    Changed m_changed;
    std::vector<std::string> m_folders;
    // Lets go of the monitors, each connection before its monitor, which GIO may keep a while.
    void drop_monitors();

    struct Monitor {
        Glib::RefPtr<Gio::FileMonitor> monitor;
        sigc::connection changed;
    };
    std::vector<Monitor> m_monitors;
    sigc::connection m_pending;
};

// The folders a watch on `path` looks at: the path's own, then that of each link's target.
std::vector<std::string> folders_on_the_way(const std::string& path);

// A link as lstat() finds it. A link is never changed in place: one that leads elsewhere, or the
// same way again after it was removed, has been made afresh, with an inode or a change time of
// its own. (One made again the same way within a tick of a coarse file-system clock may get its
// old inode number back and look the same: the console then goes on waiting, which is safe.)
struct LinkIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t changed_s = 0;
    long changed_ns = 0;
    std::string target;
    bool operator==(const LinkIdentity&) const = default;
};

// The links on the way from `path` to its node, the path's own first; none when `path` is no link.
std::vector<LinkIdentity> links_on_the_way(const std::string& path);

// Whether a link on the way now is none of those in `known`: someone made it since.
bool made_afresh(const std::vector<LinkIdentity>& known, const std::vector<LinkIdentity>& now);

} // namespace vantle
