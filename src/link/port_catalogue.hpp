// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial ports present on the machine, named and in the list's order, kept up to date as
// they come and go. It never opens a port: udev and sysfs tell all it needs, and an open would
// raise DTR and RTS, on which many boards reset.

#include "link/port_facts.hpp"
#include "link/port_names.hpp"
#include "link/port_watch.hpp"
#include "link/udev_ports.hpp"
#include "link/usb_ids.hpp"

#include <map>
#include <memory>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

namespace vantle {

struct ListedPort {
    PortFacts facts;
    PortNames names;
};

class PortCatalogue {
public:
    struct Config {
        // Where the names of devices that give none are looked up.
        std::vector<std::string> usb_ids_files = default_usb_ids_files();
        // Whether the list follows the ports as they come and go, or is looked at once.
        bool follow = true;
        // Without udev's events, the nodes in /dev tell when to look again.
        bool watch_dev = !udev_is_running();
    };

    PortCatalogue() : PortCatalogue(Config{}) {}
    explicit PortCatalogue(Config config);
    PortCatalogue(const PortCatalogue&) = delete;
    PortCatalogue& operator=(const PortCatalogue&) = delete;

    const std::vector<ListedPort>& ports() const { return m_ports; }
    // The port present that is `identity`, if one is.
    const ListedPort* find(const PortIdentity& identity) const;

    // The list changed; `added` are the ports new in it.
    sigc::signal<void(const std::vector<ListedPort>& added)>& signal_changed() { return m_changed; }

private:
    void look_again();
    void on_event(const std::string& sysfs_path, std::optional<PortFacts> port);
    // Names and sorts what is known, and says what is new.
    void rebuild();
    void add_database_names(PortFacts& port);

    Config m_config;
    std::unique_ptr<UdevPorts> m_udev;
    std::map<std::string, PortFacts> m_known; // by the tty's sysfs path
    std::vector<ListedPort> m_ports;
    std::map<std::string, UsbNames> m_usb_names; // looked up once per vendor and product
    PortWatch m_dev_watch;
    sigc::signal<void(const std::vector<ListedPort>&)> m_changed;
};

} // namespace vantle
