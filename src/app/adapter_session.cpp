// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/adapter_session.hpp"

#include <algorithm>

namespace vantle {

namespace {

// A port present is told in the list by its node; the one waited for by this key.
constexpr const char* waited_for_key = "waiting";

} // namespace

// The status handler is connected before the list is first built. Both branches build the list
// once, since set_catalogue() ends by showing it.
AdapterSession::AdapterSession(MainWindow& window, PortSession& port, PortTable& ports,
                               std::size_t fixed, PortCatalogue* catalogue)
    : m_window(window), m_port(port), m_ports(ports), m_fixed(fixed), m_catalogue(catalogue) {
    m_status_changed = m_port.signal_status_changed().connect([this] { on_port_status(); });
    if (m_catalogue)
        set_catalogue(*m_catalogue);
    else
        show_list();
}

void AdapterSession::set_catalogue(PortCatalogue& catalogue) {
    m_catalogue = &catalogue;
    m_catalogue_changed = m_catalogue->signal_changed().connect(
        [this](const std::vector<ListedPort>& added) { on_catalogue_changed(added); });
    show_list();
}

// Looked up afresh on each call, because the adapter can come and go between signals. Null means
// nothing was chosen, there is no catalogue, or the chosen identity is not present.
const ListedPort* AdapterSession::present_chosen() const {
    return m_chosen && m_catalogue ? m_catalogue->find(m_chosen->identity) : nullptr;
}

// The DEVICE entry is the last one, and exists only while the table is longer than m_fixed. On an
// empty table the subtraction would wrap round.
std::size_t AdapterSession::device_index() const {
    return m_ports.size() - 1;
}

void AdapterSession::on_catalogue_changed(const std::vector<ListedPort>& added) {
    // Kept current while the adapter is present, so that its names and its place in the list are
    // still known after it goes.
    if (const ListedPort* port = present_chosen())
        m_chosen->last_seen = *port;
    // Comes before the list and the offer, since both ask the port whether it is still waiting.
    m_port.listed_port_may_be_back();
    show_list();
    // An offer whose node has left the list is withdrawn before offer() can overwrite m_offered
    // and m_offer.
    if (!m_offered.empty() &&
        !std::any_of(m_catalogue->ports().begin(), m_catalogue->ports().end(),
                     [this](const auto& port) { return port.facts.node == m_offered; })) {
        m_window.messages().close_bar(m_offer);
        m_offered.clear();
        m_offer = 0;
    }
    offer(added);
}

void AdapterSession::offer(const std::vector<ListedPort>& added) {
    // Never opened unasked: the user may have plugged it in for another program.
    if (added.empty() || m_port.is_open())
        return;
    // When several ports arrive at once, only the last is offered.
    const ListedPort& port = added.back();
    if (m_port.waiting_for_listed() && m_chosen && m_chosen->identity.matches(port.facts))
        return;
    m_offered = port.facts.node;
    // The node is copied into the slot because the button may be pressed long after `added` is
    // gone; the choice then looks the node up again.
    m_offer = m_window.messages().offer(
        port.names.short_name + " was plugged in",
        "It is " + port.names.entry +
            ". The console opens it only when asked, here or in "
            "\"Other Port\".",
        "Open", [this, key = port.facts.node] { on_listed_port_chosen(key); });
}

void AdapterSession::show_list() {
    std::vector<ListedChoice> choices;
    // Runs parallel to `choices`, so a position found in one holds in the other.
    std::vector<const PortFacts*> facts;
    if (m_catalogue)
        for (const ListedPort& port : m_catalogue->ports()) {
            choices.push_back({port.facts.node, port.names.entry, port.names.details, true});
            facts.push_back(&port.facts);
        }
    if (m_chosen && m_port.waiting_for_listed() && !present_chosen()) {
        // Where it stood in the list before it went.
        const PortFacts& gone = m_chosen->last_seen.facts;
        // The first present port that the missing one sorts before. With A and C present and B
        // gone, that is C at position 1, giving A, B, C; if there is none, B goes at the end.
        const auto place = std::find_if(facts.begin(), facts.end(), [&gone](const PortFacts* p) {
            return listed_before(gone, *p);
        });
        choices.insert(choices.begin() + (place - facts.begin()),
                       {waited_for_key, m_chosen->last_seen.names.entry,
                        m_chosen->last_seen.names.details, false});
    }
    m_window.show_listed_ports(choices);
}

void AdapterSession::on_listed_port_chosen(const std::string& key) {
    if (!m_catalogue)
        return;
    const auto& ports = m_catalogue->ports();
    const auto port = std::find_if(ports.begin(), ports.end(),
                                   [&key](const ListedPort& p) { return p.facts.node == key; });
    if (port == ports.end())
        return; // gone between the list's last change and the choice
    // Set before choose_port(), because listed_for() returns an empty result without a chosen
    // port.
    m_chosen = Chosen{identity_of(port->facts), *port};
    const PortEntry entry = device_port_entry(port->facts.node);
    const PortChoice choice{entry.label, entry.path};
    // With three fixed ports, the first choice is appended at index 3 and later choices replace
    // that same entry, so at most one DEVICE entry is added here.
    if (m_ports.size() > m_fixed) {
        m_ports.back() = entry;
        m_window.set_port_choice(device_index(), choice);
    } else {
        m_ports.push_back(entry);
        m_window.add_port_choice(choice);
    }
    m_window.choose_port(device_index());
}

PortSession::Listed AdapterSession::listed_for(std::size_t index) {
    if (!m_chosen || index != device_index() || index < m_fixed)
        return {};
    // Pressed again while the adapter is elsewhere: it opens where it is now.
    if (const ListedPort* port = present_chosen())
        m_ports[index].path = port->facts.node;
    // The function runs the lookup at each call, so it follows the adapter to a new node and gives
    // an empty string while it is absent.
    return {m_chosen->last_seen.names.short_name, [this]() -> std::string {
                const ListedPort* port = present_chosen();
                return port ? port->facts.node : std::string();
            }};
}

void AdapterSession::on_port_status() {
    const bool stands_for_chosen = m_chosen && m_ports.size() > m_fixed;
    // Opened again under another node: the DEVICE button names the node it has now.
    if (stands_for_chosen && m_port.is_open() && m_port.link().path() != m_ports.back().path)
        if (const ListedPort* port = present_chosen();
            port && port->facts.node == m_port.link().path()) {
            m_ports.back() = device_port_entry(port->facts.node);
            m_window.set_port_choice(device_index(), {m_ports.back().label, m_ports.back().path});
        }
    // Compared after the entry was updated above, so an adapter reopened under a new node still
    // counts as the chosen one.
    const bool chosen_open =
        stands_for_chosen && m_port.is_open() && m_port.link().path() == m_ports.back().path;
    m_window.set_name_adapter_available(chosen_open && m_chosen->last_seen.facts.usb);
    // Whichever port was opened, the offer ends, as offer() makes none while a port is open.
    if (m_port.is_open() && m_offer != 0) {
        m_window.messages().close_bar(m_offer);
        m_offered.clear();
        m_offer = 0;
    }
    show_list();
}

void AdapterSession::on_name_adapter() {
    if (!m_chosen)
        return;
    // An unplugged adapter still gets its rule, from the facts last seen.
    const ListedPort& port = present_chosen() ? *present_chosen() : m_chosen->last_seen;
    const std::string rule = vantle_rule_for(port.facts, port.names);
    m_window.show_adapter_rule(
        "A udev rule gives " + port.names.short_name +
            " the fixed name /dev/vantle, which the \"/dev/vantle\" button opens, whatever "
            "node the adapter comes up as. It also lets the group dialout use the adapter, and "
            "keeps ModemManager from probing it. Run these commands in a terminal (they need "
            "root), then choose \"/dev/vantle\". The console changes nothing on the system "
            "itself.",
        vantle_rule_commands(rule));
}

} // namespace vantle
