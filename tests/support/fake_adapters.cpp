// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_adapters.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <umockdev.h>

namespace vantle::test {

namespace fs = std::filesystem;

namespace {

// udev's encoding of what is unsafe in a property (ID_MODEL_ENC).
std::string udev_encoded(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Plain char may be signed: without the cast, a byte such as 0xC3 would be negative, pass
        // for a control character, and print as more than two hex digits.
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u >= 0x7F || c == '\\') {
            // Room for exactly one escape: backslash, x, two hex digits and the terminating null.
            // "USB UART" comes out as "USB\x20UART".
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// udev's ID_VENDOR and ID_MODEL: spaces as underscores, as in the by-id link.
std::string udev_plain(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == ' ' ? '_' : c;
    return out;
}

// Hexadecimal, as interface numbers are written: port 1 gives "01" and port 10 gives "0a".
std::string two_digits(std::size_t n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02zx", n);
    return text;
}

} // namespace

FakeAdapters::FakeAdapters() : m_testbed(umockdev_testbed_new()) {
    // Shadows the machine's own links, which the testbed's /dev would otherwise show through.
    fs::create_directories(root() + "/dev/serial/by-id");
    fs::create_directories(root() + "/dev/serial/by-path");
}

// The body runs before the members are destroyed, so the reference to the testbed is dropped first
// and the masters of ports still plugged in close after it.
FakeAdapters::~FakeAdapters() {
    g_object_unref(m_testbed);
}

std::string FakeAdapters::root() const {
    gchar* dir = umockdev_testbed_get_root_dir(m_testbed);
    std::string root = dir;
    g_free(dir);
    return root;
}

// Describes one port as three records, child before parent: the tty, the usb-serial port, the USB
// interface. For port 0 of an adapter at "1-4" the interface is usb_path + "/1-4:1.0", with
// "/ttyUSB0" and then "/tty/ttyUSB0" below it. plug() builds the same tty path and unplug() walks
// it upwards, so the three must change together. `port` must be an index into adapter.nodes.
std::string FakeAdapters::tty_record(const FakeAdapter& adapter, std::size_t port,
                                     const std::string& usb_path, int minor) const {
    const std::string node = adapter.nodes[port];
    const std::string interface = usb_path + "/" + adapter.place + ":1." + std::to_string(port);
    const std::string device = interface + "/" + node;
    // Major 4 where a real adapter has 188 (ttyUSB) or 166 (ttyACM): umockdev's isatty() takes
    // no other major for a terminal. Only the testbed's stat() says it: the node is a pty.
    std::string tty = "P: " + device + "/tty/" + node + "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" +
                      node + "\nA: dev=4:" + std::to_string(minor) + "\nL: device=../../../" +
                      node + "\n";
    if (adapter.with_udev_data) {
        // With the default adapter this is "FTDI_FT232R_USB_UART_A50285BI", and the link for port
        // 0 ends in "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0". Without a serial number its
        // underscore goes too.
        const std::string serial = udev_plain(adapter.manufacturer) + "_" +
                                   udev_plain(adapter.product) +
                                   (adapter.serial.empty() ? "" : "_" + adapter.serial);
        const std::string by_id =
            "/dev/serial/by-id/usb-" + serial + "-if" + two_digits(port) + "-port0";
        // "1-4" becomes "1:4" here, so the link for port 0 ends in "usb-1:4:1.0-port0".
        std::string bus_place = adapter.place;
        std::replace(bus_place.begin(), bus_place.end(), '-', ':');
        const std::string by_path = "/dev/serial/by-path/pci-0000:00:14.0-usb-" + bus_place +
                                    ":1." + std::to_string(port) + "-port0";
        tty += "E: ID_BUS=usb\nE: ID_VENDOR_ID=" + adapter.vendor_id +
               "\nE: ID_MODEL_ID=" + adapter.product_id +
               "\nE: ID_VENDOR_ENC=" + udev_encoded(adapter.manufacturer) +
               "\nE: ID_MODEL_ENC=" + udev_encoded(adapter.product) +
               "\nE: ID_USB_INTERFACE_NUM=" + two_digits(port) +
               "\nE: ID_USB_DRIVER=" + adapter.driver + "\nE: DEVLINKS=" + by_id + " " + by_path +
               "\n";
        // An adapter without a serial number lacks the property altogether, rather than having an
        // empty one.
        if (!adapter.serial.empty())
            tty += "E: ID_SERIAL_SHORT=" + adapter.serial + "\n";
    }
    // The driver's link: only its last part, the driver's name, is read.
    return tty + "\nP: " + device + "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=" + adapter.driver +
           "\nL: driver=../../../bus/usb-serial/drivers/" + adapter.driver + "\n\nP: " + interface +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n" +
           "A: bInterfaceNumber=" + two_digits(port) + "\n\n";
}

int FakeAdapters::plug(const FakeAdapter& adapter) {
    Plugged plugged;
    plugged.usb_path = "/devices/pci0000:00/0000:00:14.0/usb1/" + adapter.place;
    // umockdev takes a device's children before the device, and adds the device's parents
    // first; each addition is its "add" event.
    std::string record;
    // Kept for the second loop: make_node() must register each pty under the minor its record
    // gave, or the node and its sysfs entry would disagree.
    std::vector<int> minors;
    for (std::size_t port = 0; port < adapter.nodes.size(); ++port) {
        minors.push_back(m_next_minor++);
        record += tty_record(adapter, port, plugged.usb_path, minors.back());
    }
    record += "P: " + plugged.usb_path + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" +
              "A: idVendor=" + adapter.vendor_id + "\nA: idProduct=" + adapter.product_id + "\n";
    if (!adapter.manufacturer.empty())
        record += "A: manufacturer=" + adapter.manufacturer + "\n";
    if (!adapter.product.empty())
        record += "A: product=" + adapter.product + "\n";
    if (!adapter.serial.empty())
        record += "A: serial=" + adapter.serial + "\n";
    GError* error = nullptr;
    // Everything is added in one call, before any node, link or handle exists, so a record that is
    // refused leaves nothing in m_plugged or m_ptys.
    if (!umockdev_testbed_add_from_string(m_testbed, record.c_str(), &error)) {
        const std::string said = error->message;
        g_error_free(error);
        throw std::runtime_error("umockdev: " + said);
    }
    for (std::size_t port = 0; port < adapter.nodes.size(); ++port) {
        const std::string node = adapter.nodes[port];
        make_node(node, minors[port]);
        plugged.nodes.push_back(node);
        plugged.ttys.push_back("/sys" + plugged.usb_path + "/" + adapter.place + ":1." +
                               std::to_string(port) + "/" + node + "/tty/" + node);
        if (!adapter.with_udev_data)
            continue;
        // The links are read back from the testbed, so those made in /dev are the ones the port's
        // properties name.
        gchar* links =
            umockdev_testbed_get_property(m_testbed, plugged.ttys.back().c_str(), "DEVLINKS");
        std::string words = links ? links : "";
        g_free(links);
        // Splits at single spaces. After the last word find() gives npos, which min() turns into
        // the length; start then lies one past it and the loop ends. An empty property makes no
        // links.
        for (std::size_t start = 0; start < words.size();) {
            const std::size_t end = std::min(words.find(' ', start), words.size());
            const std::string link = root() + words.substr(start, end - start);
            // The target is relative to the link's own folder: from dev/serial/by-id,
            // "../../ttyUSB0" is dev/ttyUSB0 inside the testbed.
            fs::create_symlink("../../" + node, link);
            plugged.links.push_back(link);
            start = end + 1;
        }
    }
    // Handles count up from 1 and are not used again after an unplug.
    m_plugged[++m_next] = std::move(plugged);
    return m_next;
}

void FakeAdapters::make_node(const std::string& node_name, int minor) {
    auto pty = std::make_unique<PtyPair>();
    const fs::path dev = root() + "/dev";
    fs::create_symlink(pty->slave_path, dev / node_name);
    // What umockdev's isatty() reads to tell the pty of a node from any other.
    std::string pty_name = pty->slave_path;
    // The name becomes a single file name, which cannot hold a slash: "/dev/pts/7" turns into
    // "_dev_pts_7". remove_node() must spell it the same way to find the entry.
    for (char& c : pty_name)
        if (c == '/')
            c = '_';
    fs::create_directories(dev / ".ptymap");
    // The link's target is no file but the text itself, such as "4:200" for the first port plugged
    // in.
    fs::create_symlink("4:" + std::to_string(minor), dev / ".ptymap" / pty_name);
    m_ptys[node_name] = std::move(pty);
}

void FakeAdapters::remove_node(const std::string& node_name) {
    const auto pty = m_ptys.find(node_name);
    if (pty == m_ptys.end())
        return;
    // Taken before the pair is erased below, as the path belongs to it.
    std::string pty_name = pty->second->slave_path;
    for (char& c : pty_name)
        if (c == '/')
            c = '_';
    std::error_code ignored;
    fs::remove(root() + "/dev/.ptymap/" + pty_name, ignored);
    fs::remove(root() + "/dev/" + node_name, ignored);
    // The master closes: the port hangs up, as an adapter's does when it is pulled out.
    m_ptys.erase(pty);
}

// A handle that is unknown or already unplugged does nothing. Nodes and links go first, so by the
// time a "remove" event is sent the port has hung up and its names are gone from /dev.
void FakeAdapters::unplug(int handle) {
    const auto found = m_plugged.find(handle);
    if (found == m_plugged.end())
        return;
    Plugged& plugged = found->second;
    for (const std::string& node : plugged.nodes)
        remove_node(node);
    for (const std::string& link : plugged.links)
        fs::remove(link);
    // umockdev 0.17 removes a device's children's folders with it but not their nodes and
    // links, nor does it say so: each port goes on its own, with its event, the device last.
    for (const std::string& tty : plugged.ttys) {
        umockdev_testbed_uevent(m_testbed, tty.c_str(), "remove");
        // Two steps up from ".../1-4:1.0/ttyUSB0/tty/ttyUSB0" is the usb-serial port, and one more
        // is the interface. They are removed in that order, child first, skipping a folder that
        // already went with another.
        const fs::path port = fs::path(tty).parent_path().parent_path();
        for (const fs::path& device : {fs::path(tty), port, port.parent_path()})
            if (fs::exists(root() + device.string()))
                umockdev_testbed_remove_device(m_testbed, device.c_str());
    }
    umockdev_testbed_remove_device(m_testbed, ("/sys" + plugged.usb_path).c_str());
    // Last, because `plugged` refers into this entry.
    m_plugged.erase(found);
}

void FakeAdapters::add_pc_port(const std::string& name) {
    const std::string record = "P: /devices/pnp0/00:05/tty/" + name +
                               "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + name +
                               "\nA: type=4\nA: dev=4:68\nL: device=../../../00:05\n\n"
                               "P: /devices/pnp0/00:05\n"
                               "E: SUBSYSTEM=pnp\n";
    umockdev_testbed_add_from_string(m_testbed, record.c_str(), nullptr);
}

// Differs from add_pc_port() in what marks a placeholder: type 0, and a parent on the platform bus
// instead of pnp.
void FakeAdapters::add_placeholder(const std::string& name) {
    const std::string record = "P: /devices/platform/serial8250/tty/" + name +
                               "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + name +
                               "\nA: type=0\nA: dev=4:69\nL: device=../../../serial8250\n\n"
                               "P: /devices/platform/serial8250\n"
                               "E: SUBSYSTEM=platform\n";
    umockdev_testbed_add_from_string(m_testbed, record.c_str(), nullptr);
}

// The pair stays owned by m_ptys: the pointer is good until the port is unplugged or this object
// goes. Null for a name with no node, which includes ports from add_pc_port() and
// add_placeholder().
PtyPair* FakeAdapters::pty(const std::string& node_name) {
    const auto found = m_ptys.find(node_name);
    return found == m_ptys.end() ? nullptr : found->second.get();
}

// The descriptor still belongs to the pair, so callers must not close it; -1 when there is no such
// node.
int FakeAdapters::device_end(const std::string& node_name) {
    PtyPair* found = pty(node_name);
    return found ? found->master.get() : -1;
}

} // namespace vantle::test
