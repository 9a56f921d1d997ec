// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fake serial ports for the real GUdev under the real console: a umockdev testbed, in which
// the process (and every program it starts) sees a sysfs of the test's own, with USB adapters,
// their ports and the PC's serial ports in it, and a /dev in which each port's node is a
// pseudo-terminal whose master plays the device. Plugging and unplugging sends udev's events.
// The process must run with umockdev's preload library (see tests/app/CMakeLists.txt).
//
// Debian 12's umockdev (0.17) makes no udev database, nor the links udev makes, so a testbed
// gives what udev would have added itself, as udev would: the ID_* properties and DEVLINKS of
// each port (in the device's uevent file, where GUdev reads them whether or not it finds the
// device initialized, and in its events), and the /dev/serial/by-id and by-path links. An
// adapter plugged in `with_udev_data = false` is one of a machine without udev: sysfs only.
//
// The nodes' pseudo-terminals are the testbed's own rather than umockdev's, for umockdev 0.17
// keeps the master of the pty it makes for a node until the testbed goes, so that neither does
// an unplug hang up the port nor can a node's name come back. umockdev's isatty() takes only
// device major 4 for a terminal, so the nodes have that major.

#include "support/pty_pair.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace vantle::test {

struct FakeAdapter {
    std::vector<std::string> nodes{"ttyUSB0"}; // one per port of the chip, under /dev
    std::string vendor_id = "0403";
    std::string product_id = "6001";
    std::string manufacturer = "FTDI";
    std::string product = "FT232R USB UART";
    std::string serial = "A50285BI"; // none: empty
    std::string place = "1-4";       // where on the bus
    std::string driver = "ftdi_sio";
    bool with_udev_data = true;
};

class FakeAdapters {
public:
    FakeAdapters();
    ~FakeAdapters();
    FakeAdapters(const FakeAdapters&) = delete;
    FakeAdapters& operator=(const FakeAdapters&) = delete;

    // Plugs the adapter in: its USB device, an interface and a port for each node, and the
    // ports' "add" events. Returns a handle for unplug().
    int plug(const FakeAdapter& adapter);
    // The ports' "remove" events, then the whole adapter goes, its nodes with it.
    void unplug(int handle);
    // A serial port of the PC's own, on the ISA bus as firmware describes it; and the
    // placeholder the 8250 driver makes where no port is (type 0). Neither has a node here:
    // the list never opens a port, so none is needed.
    void add_pc_port(const std::string& name);
    void add_placeholder(const std::string& name);

    // The master of a port's pseudo-terminal: the device's end.
    int device_end(const std::string& node_name);
    // The pseudo-terminal behind a port's node.
    PtyPair* pty(const std::string& node_name);
    std::string root() const;

private:
    std::string tty_record(const FakeAdapter& adapter, std::size_t port,
                           const std::string& usb_path, int minor) const;
    // The node of a port: a link to a pty's slave, which the testbed tells from other ptys.
    void make_node(const std::string& node_name, int minor);
    void remove_node(const std::string& node_name);

    UMockdevTestbed* m_testbed = nullptr;
    int m_next = 0;
    int m_next_minor = 200;
    struct Plugged {
        std::string usb_path;
        std::vector<std::string> ttys;
        std::vector<std::string> nodes;
        std::vector<std::string> links;
    };
    std::map<int, Plugged> m_plugged;
    std::map<std::string, std::unique_ptr<PtyPair>> m_ptys; // by node name
};

} // namespace vantle::test
