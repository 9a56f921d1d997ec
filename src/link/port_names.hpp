// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the list names a port, as a person would name the adapter: its product, its maker, its
// serial number (or, without one, its place on the bus), which port of a chip with several, and
// its node. What udev and sysfs say is outside input: text that is not UTF-8 is decoded as the
// console decodes the device's text, control characters become spaces, a text that runs long is
// cut with an ellipsis, and a fact nobody gave is left out.

#include "link/port_facts.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vantle {

// The longest a name's part (a product, a maker, a serial) is shown, in characters.
inline constexpr std::size_t longest_name_part = 60;

// `raw` as one line of valid UTF-8, at most `longest` characters, an ellipsis ending one cut.
std::string clean_text(std::string_view raw, std::size_t longest = longest_name_part);

// udev's encoding of a property's unsafe bytes (ID_MODEL_ENC: "FT232R\x20USB"), undone.
std::string decode_udev_escapes(std::string_view encoded);

struct PortNames {
    std::string name;       // "FT232R USB UART — FTDI (A50285BI)", "Serial port"
    std::string entry;      // the name and the node: "… · /dev/ttyUSB0"
    std::string short_name; // "FT232R USB UART (A50285BI)": what the console waits for
    std::string details;    // IDs, driver and links, for the tooltip and screen readers
    bool one_of_several = false;
};

// `one_of_several`: the port's chip has other ports in the list, and each is told by its letter.
PortNames name_port(const PortFacts& port, bool one_of_several);

// The list's order: USB adapters first, then the rest, each by node (ttyUSB2 before ttyUSB10).
bool listed_before(const PortFacts& a, const PortFacts& b);

// Names each of `ports`, which are in the list's order, telling the ports of one chip apart.
std::vector<PortNames> name_ports(const std::vector<PortFacts>& ports);

// A port remembered by what it is, not only by its node: its /dev/serial/by-id link where it has
// one, else its vendor, product and serial, else its place on the bus. An adapter without a
// serial number is told by its place even where udev gives it a link, as that link names only
// its model, which an identical adapter shares. The PC's own ports stay where they are: their
// node is what they are.
struct PortIdentity {
    enum class Kind { serial, place, node };
    Kind kind = Kind::node;
    std::string by_id;
    std::string vendor_id;
    std::string product_id;
    std::string serial;
    std::string interface_number;
    std::string bus_place;
    std::string node;

    bool matches(const PortFacts& port) const;
};

PortIdentity identity_of(const PortFacts& port);

// The line `--list` prints: the node, a tab, the name, a tab, the by-id link or "-".
std::string list_line(const PortFacts& port, const PortNames& names);

// The udev rule that gives this adapter the name /dev/vantle, as contrib/udev/99-vantle.rules
// has it, matching its vendor, product and serial (and, on a chip with several ports, its
// interface), then the commands that install it. Values are matched as given; a character that
// cannot stand in a rule's quoted value matches as any one character.
std::string vantle_rule_for(const PortFacts& port, const PortNames& names);
std::string vantle_rule_commands(const std::string& rule);

} // namespace vantle
