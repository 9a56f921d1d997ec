// SPDX-License-Identifier: GPL-3.0-or-later
// The "Other Port" list and --list with fake adapters: a umockdev testbed under the real GUdev
// and the real console, in this process and in the program it starts. Every port is a fake one
// whose node is a pseudo-terminal, or the pty of the test's own port "A".
#include "app/console_app.hpp"
#include "support/child_process.hpp"
#include "support/fake_adapters.hpp"
#include "support/pty_pair.hpp"
#include "support/pump.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace vantle;
using namespace vantle::test;

namespace {

// One menu entry as the user sees it. The defaulted equality lets a test compare whole vectors, so
// a wrong order fails as well as a wrong label or greying.
struct Entry {
    std::string label;
    bool sensitive;
    bool operator==(const Entry&) const = default;
};
// GoogleTest finds this operator through the type's namespace and prints entries by it when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << '"' << entry.label << '"' << (entry.sensitive ? "" : " (greyed)");
}

// Sets only what tells two adapters apart; vendor, product, driver and the rest keep FakeAdapter's
// defaults, on which the expected labels, tooltips and rule text below depend.
FakeAdapter adapter(std::string node, std::string serial, std::string place) {
    FakeAdapter fake;
    fake.nodes = {std::move(node)};
    fake.serial = std::move(serial);
    fake.place = std::move(place);
    return fake;
}

// The name without its node: the menu adds " · /dev/…" to it, while --list puts it in a column of
// its own.
const char* const ft232_a = "FT232R USB UART — FTDI (A50285BI)";

class PortList : public ::testing::Test {
protected:
    // Called by the test itself and not from SetUp, so that adapters can be plugged in before the
    // catalogue first looks, or after it to test the events.
    void start() {
        // The test's events come from the testbed; a watch of /dev would only look again.
        catalogue = std::make_unique<PortCatalogue>(PortCatalogue::Config{.watch_dev = false});
        // The app gets a plain pointer to the catalogue, so the catalogue is made first and has to
        // outlive it. "A" is the only port in the table, which makes it button 0.
        app = std::make_unique<ConsoleApp>(PortTable{{"A", a.slave_path}}, catalogue.get());
        window().show();
        ASSERT_TRUE(pump_until([&] { return window().get_mapped(); }));
    }
    // The app goes before the catalogue it points to. The short pump then lets the main loop
    // handle what is still pending while the testbed, a member, is still there.
    void TearDown() override {
        app.reset();
        catalogue.reset();
        pump_for(std::chrono::milliseconds(10));
    }

    MainWindow& window() { return app->window(); }
    PortSession& port() { return app->port(); }

    // The list's entries as shown.
    std::vector<Entry> entries() {
        // Hidden items and children that are not menu items are left out; the rest keep the menu's
        // order, which the tests compare too.
        std::vector<Entry> out;
        for (Gtk::Widget* child : window().other_port_menu().get_children())
            if (auto* item = dynamic_cast<Gtk::MenuItem*>(child); item && item->get_visible())
                out.push_back({item->get_label(), item->get_sensitive()});
        return out;
    }
    // The label must match whole, node included. Unlike entries(), this also finds hidden items;
    // nullptr means no such item.
    Gtk::MenuItem* item_of(const std::string& label) {
        for (Gtk::Widget* child : window().other_port_menu().get_children())
            if (auto* item = dynamic_cast<Gtk::MenuItem*>(child);
                item && item->get_label() == label)
                return item;
        return nullptr;
    }
    // Activates the item directly, so the menu need not be open. A failed ASSERT leaves only this
    // helper, and the test goes on after the call.
    void choose(const std::string& label) {
        Gtk::MenuItem* item = item_of(label);
        ASSERT_NE(item, nullptr) << label;
        item->activate();
    }
    // The last button, which is the chosen device's only once a listed port has been opened;
    // before that it belongs to a port of the table.
    Gtk::RadioButton& device_button() { return window().port_button(window().port_count() - 1); }
    // What the device end of `node` writes reaches the console's view.
    void device_says(const std::string& node, const std::string& text) {
        // The descriptor is used and left open, so the same device can speak again later.
        const int fd = adapters.device_end(node);
        ASSERT_GE(fd, 0) << node;
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // The console reads the port from the main loop, so the text shows only after pumping. It
        // is searched for, not compared whole, because the view may hold earlier text.
        EXPECT_TRUE(pump_until([&] {
            return window().console().text().find(text) != std::string::npos;
        })) << window().console().text();
    }
    std::string status() { return window().status().get_text(); }

    // Being declared first also makes it the last member destroyed, after the app and the
    // catalogue.
    FakeAdapters adapters; // first: the testbed is there before anything looks
    PtyPair a;
    std::unique_ptr<PortCatalogue> catalogue;
    std::unique_ptr<ConsoleApp> app;
};

// `vantle-console --list`, started from here: it inherits the testbed and the preload library.
std::string listed_by_program() {
    ChildProcess child({VANTLE_CONSOLE_BINARY, "--list"}, true);
    // These are EXPECTs, so the output is still returned after a failure and the caller's own
    // checks can show it. Every listing must exit with 0 and leave standard error empty, even when
    // there are no ports.
    EXPECT_EQ(child.finish(), 0) << child.err();
    EXPECT_EQ(child.err(), "");
    return child.out();
}

} // namespace

TEST_F(PortList, NamesEachPortAsAPersonWould) {
    adapters.plug(adapter("ttyUSB0", "A50285BI", "1-4"));
    adapters.plug(adapter("ttyUSB1", "", "1-5")); // the same kind, without a serial
    FakeAdapter dual;
    // The nodes are given in interface order and numbered backwards on purpose: ttyUSB3 comes
    // first and is port A, ttyUSB2 is port B. The list goes by node, so port B is expected above
    // port A.
    dual.nodes = {"ttyUSB3", "ttyUSB2"};
    dual.product_id = "6010";
    dual.product = "Dual RS232-HS";
    dual.serial = "FT4ABC";
    dual.place = "1-6";
    adapters.plug(dual);
    FakeAdapter acm;
    acm.nodes = {"ttyACM0"};
    acm.vendor_id = "2341";
    acm.product_id = "0043";
    acm.manufacturer = "";
    acm.product = "";
    acm.serial = "";
    acm.place = "2-1";
    acm.driver = "cdc_acm";
    adapters.plug(acm); // no strings of its own: the USB database's names, if it has them
    adapters.add_pc_port("ttyS4");
    adapters.add_placeholder("ttyS5");
    start();

    const std::vector<Entry> expected = {
        {"USB serial adapter (USB 2-1) · /dev/ttyACM0", true},
        {std::string(ft232_a) + " · /dev/ttyUSB0", true},
        {"FT232R USB UART — FTDI (USB 1-5) · /dev/ttyUSB1", true},
        {"Dual RS232-HS — FTDI (FT4ABC) port B · /dev/ttyUSB2", true},
        {"Dual RS232-HS — FTDI (FT4ABC) port A · /dev/ttyUSB3", true},
        {"Serial port · /dev/ttyS4", true},
    };
    // Only the first label is evened out, and only if it lacks the generic name; its sensitivity
    // and place in the list are still compared. The check for empty keeps shown[0] valid when
    // nothing was listed.
    std::vector<Entry> shown = entries();
    // A machine with usb.ids names the adapter without strings by its IDs.
    if (!shown.empty() && shown[0].label.rfind("USB serial adapter", 0) != 0)
        shown[0].label = expected[0].label;
    EXPECT_EQ(shown, expected);

    Gtk::MenuItem* item = item_of(std::string(ft232_a) + " · /dev/ttyUSB0");
    ASSERT_NE(item, nullptr);
    const std::string details = "Vendor ID 0403, product ID 6001, driver ftdi_sio\n"
                                "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
                                "/dev/serial/by-path/pci-0000:00:14.0-usb-1:4:1.0-port0";
    EXPECT_EQ(item->get_tooltip_text(), details);
    // The same details must reach screen readers, which take the accessible description.
    EXPECT_EQ(item->get_accessible()->get_description(), details);

    const std::string listed = listed_by_program();
    // A line is node, name and by-id link, parted by tabs; a port without such a link, like ttyS4
    // below, has "-" there.
    EXPECT_NE(listed.find("/dev/ttyUSB0\t" + std::string(ft232_a) +
                          "\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("/dev/ttyS4\tSerial port\t-\n"), std::string::npos) << listed;
    // One line per port: two single adapters, two nodes of the dual one, one ACM and one PC port
    // make 6.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 6) << listed;
    EXPECT_EQ(listed.find("ttyS5"), std::string::npos) << "a placeholder is no port";
}

// No window is made here. Each call starts a new program that looks at the testbed afresh, so
// adapters plugged in between calls show up in the next listing.
TEST_F(PortList, TheListingOfAScriptWithNoneOneAndSeveral) {
    EXPECT_EQ(listed_by_program(), "");
    adapters.plug(adapter("ttyUSB0", "A50285BI", "1-4"));
    EXPECT_EQ(listed_by_program(),
              "/dev/ttyUSB0\t" + std::string(ft232_a) +
                  "\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n");
    adapters.plug(adapter("ttyUSB1", "", "1-5"));
    adapters.add_pc_port("ttyS4");
    EXPECT_EQ(listed_by_program(),
              "/dev/ttyUSB0\t" + std::string(ft232_a) +
                  "\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
                  "/dev/ttyUSB1\tFT232R USB UART — FTDI (USB 1-5)\t"
                  "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0\n"
                  "/dev/ttyS4\tSerial port\t-\n");
}

// A container or build machine: no udev data, the names and IDs from sysfs, no links.
TEST_F(PortList, AMachineWithoutUdevData) {
    FakeAdapter bare = adapter("ttyUSB0", "A50285BI", "1-4");
    bare.with_udev_data = false;
    adapters.plug(bare);
    start();
    EXPECT_EQ(entries(), (std::vector<Entry>{{std::string(ft232_a) + " · /dev/ttyUSB0", true}}));
    Gtk::MenuItem* item = item_of(std::string(ft232_a) + " · /dev/ttyUSB0");
    ASSERT_NE(item, nullptr);
    // Without udev data there are no links, so the tooltip ends after its first line.
    EXPECT_EQ(item->get_tooltip_text(), "Vendor ID 0403, product ID 6001, driver ftdi_sio");
    EXPECT_EQ(listed_by_program(), "/dev/ttyUSB0\t" + std::string(ft232_a) + "\t-\n");

    // Remembered by vendor, product and serial: unplugged and back elsewhere, it opens again.
    choose(std::string(ft232_a) + " · /dev/ttyUSB0");
    ASSERT_TRUE(port().is_open());
    // The number plug() gave was not kept; 1 is the first adapter plugged into this testbed.
    adapters.unplug(1);
    ASSERT_TRUE(pump_until([&] { return port().waiting_for_listed(); }));
    bare.nodes = {"ttyUSB1"};
    bare.place = "1-5";
    adapters.plug(bare);
    ASSERT_TRUE(pump_until([&] { return port().is_open(); })) << status();
    EXPECT_EQ(port().link().path(), "/dev/ttyUSB1");
}

TEST_F(PortList, AChosenPortOpensAsDeviceAndCanBeNamed) {
    adapters.plug(adapter("ttyUSB0", "A50285BI", "1-4"));
    start();
    EXPECT_FALSE(window().name_adapter_available());
    const std::size_t buttons = window().port_count();
    choose(std::string(ft232_a) + " · /dev/ttyUSB0");
    ASSERT_EQ(window().port_count(), buttons + 1) << "a DEVICE button of its own";
    EXPECT_EQ(device_button().get_label(), "/dev/ttyUSB0");
    EXPECT_EQ(device_button().get_tooltip_text(), "/dev/ttyUSB0");
    EXPECT_TRUE(device_button().get_active());
    ASSERT_TRUE(port().is_open());
    EXPECT_EQ(port().link().path(), "/dev/ttyUSB0");
    EXPECT_EQ(status(), "/dev/ttyUSB0 · 57600 8N1");
    device_says("ttyUSB0", "boot ok\n");

    // The udev rule for it, shown, never written.
    EXPECT_TRUE(window().name_adapter_available());
    window().activate("name-adapter");
    RuleDialog* dialog = window().adapter_rule_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->get_visible());
    // The rule matches vendor, product and serial and names no node, so the link follows the
    // adapter to any socket.
    const std::string rule = "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", "
                             "ATTRS{idProduct}==\"6001\", ATTRS{serial}==\"A50285BI\", "
                             "SYMLINK+=\"vantle\"";
    EXPECT_NE(dialog->text().find(rule), std::string::npos) << dialog->text();
    EXPECT_NE(dialog->text().find("sudo udevadm control --reload-rules"), std::string::npos);
    dialog->copy_button().clicked();
    EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text(), dialog->text());

    // Another port: the rule is for the adapter open.
    window().port_button(0).set_active(true);
    EXPECT_FALSE(window().name_adapter_available());
}

TEST_F(PortList, AnAdapterPluggedInWhileTheListIsOpen) {
    start();
    // An empty list still has one entry, greyed so that it cannot be chosen.
    EXPECT_EQ(entries(), (std::vector<Entry>{{"No other serial ports", false}}));
    window().other_port_button().set_active(true);
    ASSERT_TRUE(pump_until([&] { return window().other_port_menu().get_visible(); }));

    adapters.plug(adapter("ttyUSB0", "A50285BI", "1-4"));
    // The event arrives through the main loop, so the list is read again on each turn until it
    // matches.
    ASSERT_TRUE(pump_until([&] {
        return entries() == std::vector<Entry>{{std::string(ft232_a) + " · /dev/ttyUSB0", true}};
    })) << ::testing::PrintToString(entries());
    EXPECT_TRUE(window().other_port_menu().get_visible()) << "still open";
    window().other_port_button().set_active(false);

    // Offered, never opened unasked.
    EXPECT_TRUE(window().messages().bar_shown());
    EXPECT_EQ(window().messages().bar_text().rfind("FT232R USB UART (A50285BI) was plugged in", 0),
              0u)
        << window().messages().bar_text();
    EXPECT_TRUE(window().messages().offer_button().get_visible());
    EXPECT_FALSE(port().is_open());
    window().messages().offer_button().clicked();
    ASSERT_TRUE(port().is_open());
    EXPECT_EQ(port().link().path(), "/dev/ttyUSB0");
    EXPECT_TRUE(device_button().get_active());

    // With a port open, a new adapter is only listed.
    adapters.plug(adapter("ttyUSB1", "B0000001", "1-5"));
    // Waiting for the second entry proves the event was handled; without it the missing message
    // would prove nothing.
    ASSERT_TRUE(pump_until([&] { return entries().size() == 2; }));
    EXPECT_FALSE(window().messages().bar_shown());
}

TEST_F(PortList, AnUnpluggedAdapterIsWaitedForAndOpenedUnderItsNewNode) {
    const int first = adapters.plug(adapter("ttyUSB0", "A50285BI", "1-4"));
    start();
    choose(std::string(ft232_a) + " · /dev/ttyUSB0");
    ASSERT_TRUE(port().is_open());

    adapters.unplug(first);
    ASSERT_TRUE(pump_until([&] { return port().waiting_for_listed(); })) << status();
    EXPECT_FALSE(port().is_open());
    EXPECT_NE(status().find("waiting for FT232R USB UART (A50285BI)"), std::string::npos)
        << status();
    EXPECT_TRUE(device_button().get_active());
    EXPECT_EQ(entries(),
              (std::vector<Entry>{{std::string(ft232_a) + " · /dev/ttyUSB0 (unplugged)", false}}));

    // Another board of the same kind, in the same socket, takes the old node: not opened.
    const int twin = adapters.plug(adapter("ttyUSB0", "", "1-4"));
    ASSERT_TRUE(pump_until([&] { return entries().size() == 2; }));
    // That something does not happen cannot be waited for, so a wrong reopening gets 300 ms to
    // show itself.
    pump_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(port().is_open());
    EXPECT_TRUE(port().waiting_for_listed());
    EXPECT_EQ(entries(),
              (std::vector<Entry>{{"FT232R USB UART — FTDI (USB 1-4) · /dev/ttyUSB0", true},
                                  {std::string(ft232_a) + " · /dev/ttyUSB0 (unplugged)", false}}));

    // The chosen one comes back under another node and another place: opened there.
    adapters.plug(adapter("ttyUSB1", "A50285BI", "1-5"));
    ASSERT_TRUE(pump_until([&] { return port().is_open(); })) << status();
    EXPECT_EQ(port().link().path(), "/dev/ttyUSB1");
    EXPECT_FALSE(port().waiting_for_listed());
    EXPECT_EQ(device_button().get_label(), "/dev/ttyUSB1");
    EXPECT_TRUE(device_button().get_active());
    EXPECT_NE(status().find("Reconnected to /dev/ttyUSB1"), std::string::npos) << status();
    // The greyed entry is gone: the returned adapter replaces it under its new node and is not
    // listed twice.
    EXPECT_EQ(entries(),
              (std::vector<Entry>{{"FT232R USB UART — FTDI (USB 1-4) · /dev/ttyUSB0", true},
                                  {std::string(ft232_a) + " · /dev/ttyUSB1", true}}));
    // Shows that the reopened port carries data from the new node, not just that its path changed.
    device_says("ttyUSB1", "back again\n");
    adapters.unplug(twin);
}
