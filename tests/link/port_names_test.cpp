// SPDX-License-Identifier: GPL-3.0-or-later
// How the list names, orders and remembers ports, from facts as udev or sysfs give them.
#include "link/port_names.hpp"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vantle;

namespace {

// Checks how facts about a serial port become the names, order, details, remembered identity and
// udev rule shown to a person. The tests start from one fully described USB adapter, change or
// clear the fields in question, and compare the resulting text or match exactly. The builder
// returns a fresh copy each time, so edits in one case don't reach another. Only the node varies
// by argument: copies for different nodes share serial, place and links until a test changes them.
// Names made by name_port are handed on, with the facts, to the list line and the rule.
PortFacts ft232(std::string node = "/dev/ttyUSB0") {
    PortFacts port;
    port.node = std::move(node);
    port.usb = true;
    port.usb_device = "/sys/devices/pci0000:00/usb1/1-4";
    port.vendor_id = "0403";
    port.product_id = "6001";
    port.manufacturer = "FTDI";
    port.product = "FT232R USB UART";
    port.serial = "A50285BI";
    port.interface_number = "00";
    port.bus_place = "1-4";
    port.driver = "ftdi_sio";
    port.by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    port.by_path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:4:1.0-port0";
    return port;
}

} // namespace

TEST(PortNames, NameAsAPersonWould) {
    struct Case {
        const char* what;
        PortFacts port;
        // Asks for the port letter: with true, interface 01 reads "port B"; the single-port cases
        // show no letter although their interface is 00.
        bool several;
        const char* entry;
        const char* short_name;
    };
    // Without a serial, the bus place fills the parentheses instead, as "USB 1-4.2".
    PortFacts no_serial = ft232();
    no_serial.serial.clear();
    no_serial.bus_place = "1-4.2";
    PortFacts second_port = ft232("/dev/ttyUSB1");
    second_port.product = "Dual RS232-HS";
    second_port.interface_number = "01";
    // The device's own strings are empty here, so the database's model and vendor stand in for
    // them.
    PortFacts no_strings = ft232();
    no_strings.product.clear();
    no_strings.manufacturer.clear();
    no_strings.model_from_database = "FT232 Serial (UART) IC";
    no_strings.vendor_from_database = "Future Technology Devices International, Ltd";
    // With no serial and no place the parentheses vanish altogether, and the vendor and product
    // IDs are not used as a name.
    PortFacts nothing = ft232();
    nothing.product.clear();
    nothing.manufacturer.clear();
    nothing.serial.clear();
    nothing.bus_place.clear();
    // Not marked as USB and without a product, so the short name carries the node to tell such
    // ports apart.
    PortFacts pc_port;
    pc_port.node = "/dev/ttyS4";
    pc_port.driver = "serial";
    // A lone E9 byte is not valid UTF-8 and is read as Latin-1, giving é. The tab and the newline
    // each become a space, which also keeps them out of the tab-separated list line.
    PortFacts latin1 = ft232();
    latin1.product = "Adapt\xE9";
    latin1.manufacturer = "Tab\tand\nline";
    PortFacts padded = ft232();
    padded.product = "  FT232R   USB UART  ";
    const Case cases[] = {
        {"all there", ft232(), false, "FT232R USB UART — FTDI (A50285BI) · /dev/ttyUSB0",
         "FT232R USB UART (A50285BI)"},
        {"no serial: its place", no_serial, false,
         "FT232R USB UART — FTDI (USB 1-4.2) · /dev/ttyUSB0", "FT232R USB UART (USB 1-4.2)"},
        {"one port of several", second_port, true,
         "Dual RS232-HS — FTDI (A50285BI) port B · /dev/ttyUSB1",
         "Dual RS232-HS (A50285BI) port B"},
        {"the database's names", no_strings, false,
         "FT232 Serial (UART) IC — Future Technology Devices International, Ltd (A50285BI) · "
         "/dev/ttyUSB0",
         "FT232 Serial (UART) IC (A50285BI)"},
        {"nothing given", nothing, false, "USB serial adapter · /dev/ttyUSB0",
         "USB serial adapter"},
        {"the PC's own", pc_port, false, "Serial port · /dev/ttyS4", "Serial port /dev/ttyS4"},
        {"not UTF-8, controls", latin1, false, "Adapté — Tab and line (A50285BI) · /dev/ttyUSB0",
         "Adapté (A50285BI)"},
        {"spaces", padded, false, "FT232R USB UART — FTDI (A50285BI) · /dev/ttyUSB0",
         "FT232R USB UART (A50285BI)"},
    };
    for (const Case& c : cases) {
        const PortNames names = name_port(c.port, c.several);
        EXPECT_EQ(names.entry, c.entry) << c.what;
        EXPECT_EQ(names.short_name, c.short_name) << c.what;
        EXPECT_EQ(names.entry.find("(null)"), std::string::npos) << c.what;
    }
}

TEST(PortNames, LongTextIsCutWithAnEllipsisAt60Characters) {
    EXPECT_EQ(clean_text(std::string(60, 'x')), std::string(60, 'x'));
    // The limit counts the ellipsis: 59 characters and the ellipsis make 60, while a text of
    // exactly 60 stays whole.
    EXPECT_EQ(clean_text(std::string(61, 'x')), std::string(59, 'x') + "…");
    // Characters, not bytes: 70 two-byte characters are cut at the 59th.
    std::string wide;
    for (int i = 0; i < 70; ++i)
        wide += "é";
    const std::string cut = clean_text(wide);
    // In bytes that is 59 × 2 for the letters plus 3 for the ellipsis, 121 in all.
    EXPECT_EQ(cut.size(), 59 * 2 + std::string("…").size());
    EXPECT_EQ(cut.substr(cut.size() - 3), "…");
    PortFacts port = ft232();
    port.product = std::string(200, 'P');
    // The product is cut by itself before the serial is added, so a long product can't push out
    // the part that tells two adapters apart.
    EXPECT_EQ(name_port(port, false).short_name, std::string(59, 'P') + "… (A50285BI)");
}

TEST(PortNames, UdevEscapesAreUndone) {
    EXPECT_EQ(decode_udev_escapes("FT232R\\x20USB\\x20UART"), "FT232R USB UART");
    // The literal is split because a hex escape in C++ would take the b as a further digit.
    EXPECT_EQ(decode_udev_escapes("a\\xe9b"), "a\xe9"
                                              "b");
    // An escape with only one hex digit is incomplete and stays as it was.
    EXPECT_EQ(decode_udev_escapes("end\\x2"), "end\\x2");
}

TEST(PortNames, DetailsGiveTheIdsTheDriverAndTheLinks) {
    EXPECT_EQ(name_port(ft232(), false).details,
              "Vendor ID 0403, product ID 6001, driver ftdi_sio\n"
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
              "/dev/serial/by-path/pci-0000:00:14.0-usb-0:4:1.0-port0");
    PortFacts pc_port;
    pc_port.node = "/dev/ttyS4";
    // No IDs, driver or links leave an empty text, without labels or blank lines.
    EXPECT_EQ(name_port(pc_port, false).details, "");
}

TEST(PortNames, UsbFirstThenTheRestByNodeAsCounted) {
    PortFacts s10, s4;
    s10.node = "/dev/ttyS10";
    s4.node = "/dev/ttyS4";
    std::vector<PortFacts> ports{s10, ft232("/dev/ttyUSB10"), s4, ft232("/dev/ttyACM0"),
                                 ft232("/dev/ttyUSB2")};
    std::sort(ports.begin(), ports.end(), listed_before);
    std::vector<std::string> nodes;
    for (const PortFacts& port : ports)
        nodes.push_back(port.node);
    // USB comes first, although ttyS sorts before ttyUSB by letters. Numbers compare by value, so
    // 2 precedes 10, which a plain string comparison would reverse.
    EXPECT_EQ(nodes, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                               "/dev/ttyS4", "/dev/ttyS10"}));
}

TEST(PortNames, PortsOfOneChipAreToldByTheirLetter) {
    PortFacts a = ft232("/dev/ttyUSB0"), b = ft232("/dev/ttyUSB1"), other = ft232("/dev/ttyUSB2");
    b.interface_number = "01";
    // Same serial but another USB device: the device path does the grouping, so this port stands
    // alone and gets no letter.
    other.usb_device = "/sys/devices/pci0000:00/usb1/1-5";
    const std::vector<PortNames> names = name_ports({a, b, other});
    EXPECT_NE(names[0].short_name.find("port A"), std::string::npos);
    EXPECT_NE(names[1].short_name.find("port B"), std::string::npos);
    EXPECT_EQ(names[2].short_name.find("port"), std::string::npos);
}

TEST(PortNames, AnAdapterIsRememberedByWhatItIs) {
    const PortIdentity with_link = identity_of(ft232());
    PortFacts moved = ft232("/dev/ttyUSB3");
    moved.bus_place = "1-5";
    EXPECT_TRUE(with_link.matches(moved)) << "the same board, elsewhere";
    // With the link missing on one side the serial decides, although node and place have both
    // changed.
    PortFacts without_udev = moved;
    without_udev.by_id.clear();
    EXPECT_TRUE(with_link.matches(without_udev)) << "its serial, where no link is known";
    PortFacts other = ft232();
    other.serial = "B0000001";
    other.by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_B0000001-if00-port0";
    EXPECT_FALSE(with_link.matches(other)) << "another board on the old node";
    // Clearing the link makes the differing serial alone refuse the match, even with the same node
    // and place.
    other.by_id.clear();
    EXPECT_FALSE(with_link.matches(other));

    // Two identical adapters without a serial share a by-id link: their places tell them apart.
    PortFacts plain = ft232();
    plain.serial.clear();
    plain.by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0";
    const PortIdentity by_place = identity_of(plain);
    PortFacts twin = plain;
    twin.bus_place = "1-5";
    EXPECT_TRUE(by_place.matches(plain));
    EXPECT_FALSE(by_place.matches(twin));
    EXPECT_FALSE(by_place.matches(ft232())) << "one with a serial in the same place";

    PortFacts pc_port;
    pc_port.node = "/dev/ttyS4";
    EXPECT_TRUE(identity_of(pc_port).matches(pc_port));
    // The same node is not enough when the remembered port was not USB and the present one is.
    EXPECT_FALSE(identity_of(pc_port).matches(ft232("/dev/ttyS4")));
}

TEST(PortNames, ListLineAndRule) {
    const PortNames names = name_port(ft232(), false);
    EXPECT_EQ(list_line(ft232(), names),
              "/dev/ttyUSB0\tFT232R USB UART — FTDI (A50285BI)\t"
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    PortFacts no_link = ft232();
    no_link.by_id.clear();
    // A dash fills the third column when there is no link, so the line keeps its three
    // tab-separated fields.
    EXPECT_EQ(list_line(no_link, names), "/dev/ttyUSB0\tFT232R USB UART — FTDI (A50285BI)\t-");

    EXPECT_EQ(vantle_rule_for(ft232(), names),
              "# Gives FT232R USB UART (A50285BI) the name /dev/vantle.\n"
              "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"6001\", "
              "ATTRS{serial}==\"A50285BI\", SYMLINK+=\"vantle\", GROUP=\"dialout\", "
              "MODE=\"0660\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
    PortFacts odd = ft232("/dev/ttyUSB1");
    // A quote would end the rule's value and a star would match any text, so each becomes a
    // question mark, udev's pattern for one character. The two bytes of é give a single one.
    odd.serial = "a\"b*c\xC3\xA9";
    odd.interface_number = "01";
    const std::string rule = vantle_rule_for(odd, name_port(odd, true));
    EXPECT_NE(rule.find("ATTRS{serial}==\"a?b?c?\""), std::string::npos) << rule;
    EXPECT_NE(rule.find("ATTRS{bInterfaceNumber}==\"01\""), std::string::npos) << rule;
    PortFacts serial_less = ft232();
    serial_less.serial.clear();
    // A serial match is left out entirely when there is none, rather than written with an empty
    // value.
    EXPECT_EQ(vantle_rule_for(serial_less, name_port(serial_less, false)).find("ATTRS{serial}"),
              std::string::npos);
    // The quoted EOF stops the shell from expanding anything in the rule, and the rule's own
    // newline puts the closing EOF on its own line.
    EXPECT_NE(vantle_rule_commands("RULE\n").find("<<'EOF'\nRULE\nEOF\n"), std::string::npos);
}
