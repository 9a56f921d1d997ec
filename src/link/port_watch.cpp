// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_watch.hpp"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace vantle {

namespace fs = std::filesystem;

namespace {

// Links lead to links at most this deep; a loop ends here too.
constexpr int max_link_hops = 8;

fs::path nearest_existing_folder(fs::path folder) {
    std::error_code error;
    while (!fs::is_directory(folder, error) && folder.has_relative_path())
        folder = folder.parent_path();
    return folder;
}

// The path, then each node a link on the way leads to; the last is the node itself, or where the
// way ends for now.
std::vector<fs::path> nodes_on_the_way(const std::string& path) {
    std::vector<fs::path> nodes;
    std::error_code error;
    fs::path node = fs::absolute(path, error).lexically_normal();
    for (int hop = 0; hop <= max_link_hops; ++hop) {
        nodes.push_back(node);
        if (!fs::is_symlink(fs::symlink_status(node, error)))
            break;
        const fs::path target = fs::read_symlink(node, error);
        if (error)
            break;
        node = (target.is_absolute() ? target : node.parent_path() / target).lexically_normal();
    }
    return nodes;
}

} // namespace

std::vector<std::string> folders_on_the_way(const std::string& path) {
    std::vector<std::string> folders;
    for (const fs::path& node : nodes_on_the_way(path)) {
        const std::string folder = nearest_existing_folder(node.parent_path()).string();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

std::vector<LinkIdentity> links_on_the_way(const std::string& path) {
    std::vector<LinkIdentity> links;
    for (const fs::path& node : nodes_on_the_way(path)) {
        struct stat st {};
        if (::lstat(node.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::error_code error;
        links.push_back({st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec,
                         fs::read_symlink(node, error).string()});
    }
    return links;
}

bool made_afresh(const std::vector<LinkIdentity>& known, const std::vector<LinkIdentity>& now) {
    return std::any_of(now.begin(), now.end(), [&known](const LinkIdentity& link) {
        return std::find(known.begin(), known.end(), link) == known.end();
    });
}

void PortWatch::start(const std::string& path, Changed changed) {
    stop();
    m_path = path;
    m_changed = std::move(changed);
    watch_the_way();
}

void PortWatch::stop() {
    m_path.clear();
    m_changed = nullptr;
    drop_monitors();
    m_folders.clear();
    m_pending.disconnect();
}

void PortWatch::drop_monitors() {
    for (Monitor& watch : m_monitors)
        watch.changed.disconnect();
    m_monitors.clear();
}

void PortWatch::watch_the_way() {
    std::vector<std::string> folders = folders_on_the_way(m_path);
    if (folders == m_folders)
        return;
    m_folders = std::move(folders);
    drop_monitors();
    for (const std::string& folder : m_folders) {
        try {
            Monitor watch{Gio::File::create_for_path(folder)->monitor_directory(), {}};
            watch.changed = watch.monitor->signal_changed().connect(
                [this](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&,
                       Gio::FileMonitorEvent event) {
                    // A write to a node (to /dev/null, say) is no node coming or going.
                    if (event != Gio::FileMonitorEvent::FILE_MONITOR_EVENT_CHANGED &&
                        event != Gio::FileMonitorEvent::FILE_MONITOR_EVENT_CHANGES_DONE_HINT)
                        on_change();
                });
            m_monitors.push_back(std::move(watch));
        } catch (const Glib::Error&) {
            // A folder that cannot be watched: the others, and the next change, still count.
        }
    }
}

void PortWatch::on_change() {
    // A node coming back is a burst of events (created, then owner and mode set): one look at
    // them all, after the monitor's own signal is over.
    if (m_pending.connected())
        return;
    m_pending = Glib::signal_idle().connect([this] {
        if (active()) {
            watch_the_way(); // a link may lead somewhere else now
            // A copy: the handler may stop this watch, and m_changed with it.
            if (Changed changed = m_changed)
                changed();
        }
        return false;
    });
}

} // namespace vantle
