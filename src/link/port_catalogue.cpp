// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_catalogue.hpp"

#include <algorithm>

namespace vantle {

// Gathers port facts by sysfs path and turns them into a sorted, named list, signalling when it
// differs from the last one. A udev event edits one entry and a full look replaces them all; both
// end in rebuild(), which fills in database names on copies. Both sources are set up before the
// first look, lest a port that comes between be missed. Nobody can be connected to the signal that
// early, so the first list is read from ports().
PortCatalogue::PortCatalogue(Config config) : m_config(std::move(config)) {
    UdevPorts::Event event;
    if (m_config.follow)
        event = [this](const std::string& sysfs_path, std::optional<PortFacts> port) {
            on_event(sysfs_path, std::move(port));
        };
    m_udev = std::make_unique<UdevPorts>(std::move(event));
    if (m_config.follow && m_config.watch_dev)
        // The watch looks at the folder that holds the path: /dev, where the nodes come and go.
        m_dev_watch.start("/dev/tty", [this] { look_again(); });
    look_again();
}

// The pointer is into m_ports and dangles after the next rebuild(). With several matches the first
// in the list wins.
const ListedPort* PortCatalogue::find(const PortIdentity& identity) const {
    for (const ListedPort& port : m_ports)
        if (identity.matches(port.facts))
            return &port;
    return nullptr;
}

void PortCatalogue::look_again() {
    m_known.clear();
    for (PortFacts& port : m_udev->present())
        m_known[port.sysfs_path] = std::move(port);
    rebuild();
}

void PortCatalogue::on_event(const std::string& sysfs_path, std::optional<PortFacts> port) {
    // No facts means the port is gone; a path that was not known changes nothing and needs no
    // rebuild.
    if (port)
        m_known[sysfs_path] = std::move(*port);
    else if (m_known.erase(sysfs_path) == 0)
        return;
    rebuild();
}

void PortCatalogue::add_database_names(PortFacts& port) {
    const bool needs_product = port.product.empty() && port.model_from_database.empty();
    const bool needs_vendor = port.manufacturer.empty() && port.vendor_from_database.empty();
    if (!port.usb || (!needs_product && !needs_vendor))
        return;
    // An empty answer is kept too, so the files are not searched again for "0403:6001" at every
    // rebuild.
    const std::string key = port.vendor_id + ":" + port.product_id;
    auto found = m_usb_names.find(key);
    if (found == m_usb_names.end())
        found =
            m_usb_names
                .emplace(key, usb_names(m_config.usb_ids_files, port.vendor_id, port.product_id))
                .first;
    if (needs_product)
        port.model_from_database = found->second.product;
    if (needs_vendor)
        port.vendor_from_database = found->second.vendor;
}

void PortCatalogue::rebuild() {
    std::vector<PortFacts> facts;
    facts.reserve(m_known.size());
    for (const auto& [path, port] : m_known) {
        facts.push_back(port);
        add_database_names(facts.back());
    }
    std::sort(facts.begin(), facts.end(), listed_before);
    // Named after the sort and before the loop below moves the facts out: names[i] belongs to
    // facts[i].
    const std::vector<PortNames> names = name_ports(facts);
    std::vector<ListedPort> ports;
    std::vector<ListedPort> added;
    ports.reserve(facts.size());
    for (std::size_t i = 0; i < facts.size(); ++i) {
        ports.push_back({std::move(facts[i]), names[i]});
        const ListedPort& port = ports.back();
        // Looked for in the old list, still in m_ports: a new node under the same path counts as
        // added.
        const bool known = std::any_of(m_ports.begin(), m_ports.end(), [&port](const auto& p) {
            return p.facts.sysfs_path == port.facts.sysfs_path && p.facts.node == port.facts.node;
        });
        if (!known)
            added.push_back(port);
    }
    const bool same = ports.size() == m_ports.size() &&
                      std::equal(ports.begin(), ports.end(), m_ports.begin(),
                                 [](const ListedPort& a, const ListedPort& b) {
                                     return a.facts == b.facts && a.names.entry == b.names.entry;
                                 });
    m_ports = std::move(ports);
    // Sent once m_ports is the new list, which handlers may read. When ports only left, `added` is
    // empty.
    if (!same)
        m_changed.emit(added);
}

} // namespace vantle
