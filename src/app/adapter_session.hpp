// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Other Port" list and what follows from it: the ports present, named, as they come and go;
// a port chosen there, which takes the DEVICE button's place and is remembered by what it is, so
// that the console waits for that adapter when it is unplugged and opens it again under
// whatever node it comes back as, and never another board that takes the old node; an adapter
// plugged in while no port is open, offered in the message bar; and the udev rule that gives
// the open adapter the name /dev/vantle.

#include "app/port_session.hpp"
#include "link/port_catalogue.hpp"
#include "link/port_table.hpp"
#include "ui/main_window.hpp"
#include "ui/scoped_connection.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantle {

class AdapterSession {
public:
    // Without a catalogue the list stays empty. `ports` is the console's port table, whose
    // DEVICE entry a listed port takes; the table's first `fixed` entries are the fixed ports.
    AdapterSession(MainWindow& window, PortSession& port, PortTable& ports, std::size_t fixed,
                   PortCatalogue* catalogue);
    AdapterSession(const AdapterSession&) = delete;
    AdapterSession& operator=(const AdapterSession&) = delete;

    // The ports present, from now on; the catalogue outlives this session.
    void set_catalogue(PortCatalogue& catalogue);
    // An entry of the list was chosen, by its key: it opens as a DEVICE button does.
    void on_listed_port_chosen(const std::string& key);
    // What a press of port button `index` opens as: a listed port, or a port by its path.
    PortSession::Listed listed_for(std::size_t index);
    // "Name This Adapter /dev/vantle…".
    void on_name_adapter();

private:
    struct Chosen {
        PortIdentity identity;
        ListedPort last_seen;
    };

    void on_catalogue_changed(const std::vector<ListedPort>& added);
    void offer(const std::vector<ListedPort>& added);
    // The list as the window shows it: the ports present, and the one waited for, greyed.
    void show_list();
    // Follows the port's state: the DEVICE button's node, the rule's menu item, the offer.
    void on_port_status();
    const ListedPort* present_chosen() const;
    std::size_t device_index() const;

    MainWindow& m_window;
    PortSession& m_port;
    PortTable& m_ports;
    std::size_t m_fixed;
    PortCatalogue* m_catalogue;
    std::optional<Chosen> m_chosen;
    std::string m_offered; // the node offered in the message bar
    unsigned m_offer = 0;  // that message's number
    ScopedConnection m_catalogue_changed;
    ScopedConnection m_status_changed;
};

} // namespace vantle
