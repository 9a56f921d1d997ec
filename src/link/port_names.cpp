// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_names.hpp"

#include "protocol/text_decoder.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <span>

namespace vantle {

namespace {

// Turns the raw facts of a port into the texts shown for it, an identity that finds it again, and
// a udev rule. Text to be shown goes through clean_text(), values for a rule through rule_value(),
// while identities keep and compare the raw facts. name_ports() counts the ports of each chip
// before name_port() builds a name, as the port letter depends on the others in the list. UTF-8
// bytes of the form 10xxxxxx continue a character, so counting the other bytes counts characters.
bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The number in a run of digits, or in hex ("0a") for an interface number.
unsigned long number_in(const std::string& digits, int base) {
    try {
        return std::stoul(digits, nullptr, base);
    } catch (const std::exception&) {
        // Text that does not start with a number, or a number too large, counts as 0.
        return 0;
    }
}

// "port B" for interface 01: the letters chip makers give their ports.
std::string port_letter(const std::string& interface_number) {
    const unsigned long number = number_in(interface_number, 16);
    // Hex "01" is 1 and gives "port B"; "1a" is 26, past Z, and gives "port 27".
    if (number < 26)
        return std::string("port ") + static_cast<char>('A' + number);
    return "port " + std::to_string(number + 1);
}

// Nodes in the order a person counts them: digits by their value.
bool node_before(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            const std::string_view da(a.data() + i, ei - i), db(b.data() + j, ej - j);
            // Without leading zeros the longer number is the larger, so nothing is converted and
            // nothing can overflow: "2" against "10" is one digit against two and comes first. A
            // run of zeros alone becomes empty, the smallest value.
            const auto lead_a = std::min(da.find_first_not_of('0'), da.size());
            const auto lead_b = std::min(db.find_first_not_of('0'), db.size());
            const std::string_view va = da.substr(lead_a), vb = db.substr(lead_b);
            if (va.size() != vb.size())
                return va.size() < vb.size();
            if (va != vb)
                return va < vb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One text has ended, and the one with less left comes first. With nothing left of either, as
    // for "tty01" and "tty1", plain comparison settles it, so that only identical nodes tie.
    return a.size() - i < b.size() - j || (a.size() - i == b.size() - j && a < b);
}

// What tells this adapter from another of its kind: its serial, else its place.
std::string told_by(const PortFacts& port) {
    // Tested after clean_text(): a serial made of spaces alone counts as none.
    if (const std::string serial = clean_text(port.serial); !serial.empty())
        return serial;
    if (const std::string place = clean_text(port.bus_place); !place.empty())
        return "USB " + place;
    return {};
}

std::string product_of(const PortFacts& port) {
    // The device's own text comes first; one that clean_text() leaves empty gives way to the
    // database's.
    for (const std::string* text : {&port.product, &port.model_from_database})
        if (std::string name = clean_text(*text); !name.empty())
            return name;
    return "USB serial adapter";
}

std::string maker_of(const PortFacts& port) {
    for (const std::string* text : {&port.manufacturer, &port.vendor_from_database})
        if (std::string name = clean_text(*text); !name.empty())
            return name;
    return {};
}

std::string details_of(const PortFacts& port) {
    std::vector<std::string> parts;
    const std::string vendor = clean_text(port.vendor_id), product = clean_text(port.product_id);
    if (!vendor.empty())
        parts.push_back("vendor ID " + vendor);
    if (!product.empty())
        parts.push_back("product ID " + product);
    if (const std::string driver = clean_text(port.driver); !driver.empty())
        parts.push_back("driver " + driver);
    std::string details;
    for (const std::string& part : parts)
        details += (details.empty() ? "" : ", ") + part;
    if (!details.empty())
        details[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(details[0])));
    // Links are not cut at longest_name_part, as a shortened path leads nowhere. Each has a line
    // of its own.
    for (const std::string* link : {&port.by_id, &port.by_path})
        if (const std::string text = clean_text(*link, std::string::npos); !text.empty())
            details += (details.empty() ? "" : "\n") + text;
    return details;
}

// A value for a udev rule's quotes: what could end the value or be read as a pattern matches as
// any one character instead.
std::string rule_value(const std::string& raw) {
    std::string value;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain =
            std::isalnum(u) || std::string_view(" ._-:+/@,=").find(c) != std::string_view::npos;
        // A character of several bytes gives one '?', from its first byte: é is C3 A9, and A9 is
        // passed over.
        if (plain)
            value += c;
        else if (!is_continuation(c))
            value += '?';
    }
    return value;
}

} // namespace

std::string clean_text(std::string_view raw, std::size_t longest) {
    const std::string text = decoded_text(raw);
    // Control characters and runs of spaces become one space; none at either end.
    std::string line;
    bool space = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ' ') {
            // The space is only noted here and written with the next visible character, which
            // drops any at the end. While the line is empty none is noted, which drops any at the
            // start.
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += c;
    }
    std::size_t characters = 0, cut = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (is_continuation(line[i]))
            continue;
        // The place to cut is noted before the text is known to be too long, so that the ellipsis
        // fits within `longest`: at 4, "abcdef" is cut at 'd' and becomes "abc…". With npos no
        // text is long enough to be cut.
        if (characters == longest - 1)
            cut = i;
        if (++characters > longest) {
            line.erase(cut);
            // A cut just after a space would leave it standing before the ellipsis.
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            return line + "…";
        }
    }
    return line;
}

std::string decode_udev_escapes(std::string_view encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 3]))) {
            out += static_cast<char>(number_in(std::string(encoded.substr(i + 2, 2)), 16));
            // With the loop's own step this passes the four characters of "\x20", which gave the
            // one byte 32.
            i += 3;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

PortNames name_port(const PortFacts& port, bool one_of_several) {
    PortNames names;
    names.one_of_several = one_of_several;
    const std::string node = clean_text(port.node, std::string::npos);
    names.details = details_of(port);
    if (!port.usb) {
        names.name = "Serial port";
        names.entry = names.name + " · " + node;
        names.short_name = names.name + " " + node;
        return names;
    }
    const std::string product = product_of(port), maker = maker_of(port), told = told_by(port);
    const std::string told_part = told.empty() ? "" : " (" + told + ")";
    // Without an interface number there is no letter, and only the node in `entry` tells such
    // ports apart.
    const std::string port_part = one_of_several && !port.interface_number.empty()
                                      ? " " + port_letter(port.interface_number)
                                      : "";
    names.name = product + (maker.empty() ? "" : " — " + maker) + told_part + port_part;
    names.entry = names.name + " · " + node;
    names.short_name = product + told_part + port_part;
    return names;
}

bool listed_before(const PortFacts& a, const PortFacts& b) {
    if (a.usb != b.usb)
        return a.usb;
    return node_before(a.node, b.node);
}

std::vector<PortNames> name_ports(const std::vector<PortFacts>& ports) {
    std::map<std::string, int> per_chip;
    // Ports with no known USB device are not counted, or they would all pass for one chip.
    for (const PortFacts& port : ports)
        if (port.usb && !port.usb_device.empty())
            ++per_chip[port.usb_device];
    std::vector<PortNames> names;
    names.reserve(ports.size());
    for (const PortFacts& port : ports) {
        const auto chip = per_chip.find(port.usb_device);
        names.push_back(name_port(port, chip != per_chip.end() && chip->second > 1));
    }
    return names;
}

PortIdentity identity_of(const PortFacts& port) {
    PortIdentity identity;
    identity.node = port.node;
    if (!port.usb)
        return identity;
    identity.vendor_id = port.vendor_id;
    identity.product_id = port.product_id;
    identity.interface_number = port.interface_number;
    // Kept raw, not as shown: matches() compares raw facts, and two long serials could look alike
    // once cut.
    if (!port.serial.empty()) {
        identity.kind = PortIdentity::Kind::serial;
        identity.by_id = port.by_id;
        identity.serial = port.serial;
    } else if (!port.bus_place.empty()) {
        identity.kind = PortIdentity::Kind::place;
        identity.bus_place = port.bus_place;
    }
    return identity;
}

bool PortIdentity::matches(const PortFacts& port) const {
    switch (kind) {
    case Kind::node:
        // A USB adapter that has taken the same node is not this port.
        return !port.usb && port.node == node;
    case Kind::serial:
        // udev's link where both have one; without udev's data, what the link is made of.
        if (!by_id.empty() && !port.by_id.empty())
            return port.by_id == by_id;
        return port.usb && port.serial == serial && port.vendor_id == vendor_id &&
               port.product_id == product_id && port.interface_number == interface_number;
    case Kind::place:
        // An adapter with a serial number at the same place is another one, even if its model is
        // the same.
        return port.usb && port.serial.empty() && port.bus_place == bus_place &&
               port.vendor_id == vendor_id && port.product_id == product_id &&
               port.interface_number == interface_number;
    }
    return false;
}

std::string list_line(const PortFacts& port, const PortNames& names) {
    const std::string by_id = clean_text(port.by_id, std::string::npos);
    // Tabs separate the fields, and clean_text() has turned any inside them into spaces.
    return clean_text(port.node, std::string::npos) + "\t" + names.name + "\t" +
           (by_id.empty() ? "-" : by_id);
}

std::string vantle_rule_for(const PortFacts& port, const PortNames& names) {
    // short_name is a single line thanks to clean_text(): a line break in a product's name would
    // end this comment and start a rule.
    std::string rule = "# Gives " + names.short_name + " the name /dev/vantle.\n";
    if (port.serial.empty())
        rule += "# It has no serial number: the rule names every adapter of its kind.\n";
    rule += "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"" + rule_value(port.vendor_id) +
            "\", ATTRS{idProduct}==\"" + rule_value(port.product_id) + "\"";
    if (!port.serial.empty())
        rule += ", ATTRS{serial}==\"" + rule_value(port.serial) + "\"";
    if (names.one_of_several && !port.interface_number.empty())
        rule += ", ATTRS{bInterfaceNumber}==\"" + rule_value(port.interface_number) + "\"";
    // += adds the name to the links the device already has, where = would replace them.
    rule += ", SYMLINK+=\"vantle\", GROUP=\"dialout\", MODE=\"0660\", "
            "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
    return rule;
}

// `rule` must end in a line break, as vantle_rule_for() leaves it, for EOF to stand on a line of
// its own. The quotes around the first EOF keep the shell from expanding anything in the rule.
std::string vantle_rule_commands(const std::string& rule) {
    return "sudo tee /etc/udev/rules.d/99-vantle.rules >/dev/null <<'EOF'\n" + rule +
           "EOF\n"
           "sudo udevadm control --reload-rules\n"
           "sudo udevadm trigger --subsystem-match=tty\n"
           "ls -l /dev/vantle\n";
}

} // namespace vantle
