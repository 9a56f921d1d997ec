#pragma once

#include <functional>
#include <giomm.h>
#include <string>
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
    std::vector<Glib::RefPtr<Gio::FileMonitor>> m_monitors;
    sigc::connection m_pending;
};

// The folders a watch on `path` looks at: the path's own, then that of each link's target.
std::vector<std::string> folders_on_the_way(const std::string& path);

} // namespace vantle
