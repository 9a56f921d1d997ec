// SPDX-License-Identifier: GPL-3.0-or-later
// The facts sysfs gives where udev gives none, read from a sysfs tree of the test's own.
#include "link/sysfs_facts.hpp"
#include "link/usb_ids.hpp"
#include "support/scratch_dir.hpp"

#include <fstream>

using namespace vantle;
namespace fs = std::filesystem;

namespace {

// Builds a small sysfs tree in a scratch folder and checks what can be learned of a serial port
// from it. Each test writes attribute files, sets the port's path to its tty folder and calls
// fill_from_sysfs, which fills in the facts still empty. The same kind of tree tells a real port
// from a placeholder. The last test looks up vendor and product names in a usb.ids file of its
// own.
class SysfsFacts : public test::ScratchDir {
protected:
    // The value ends with a newline, as sysfs attributes do, while the tests expect it without
    // one, so the reader has to strip it. The unnamed stream closes at the end of its statement,
    // so the file is complete before anything reads it.
    void put(const fs::path& folder, const std::string& name, const std::string& value) {
        fs::create_directories(folder);
        std::ofstream(folder / name) << value << "\n";
    }
};

} // namespace

TEST_F(SysfsFacts, AUsbSerialPortAndItsDevice) {
    const fs::path usb = dir / "devices/pci0000:00/usb1/1-4";
    const fs::path interface = usb / "1-4:1.1";
    const fs::path device = interface / "ttyUSB1";
    const fs::path tty = device / "tty/ttyUSB1";
    // The facts lie at different heights above the tty folder: IDs and names on the USB device,
    // the interface number one folder below, the driver link below that. Filling them in means
    // climbing from the tty folder.
    put(usb, "idVendor", "0403");
    put(usb, "idProduct", "6010");
    put(usb, "manufacturer", "FTDI");
    put(usb, "product", "Dual RS232-HS");
    put(interface, "bInterfaceNumber", "01");
    put(tty, "dev", "188:1");
    fs::create_directories(dir / "bus/usb-serial/drivers/ftdi_sio");
    // A relative link resolves from the folder that holds it, here ttyUSB1. Six steps up pass
    // 1-4:1.1, 1-4, usb1, pci0000:00 and devices and end at the scratch folder, where bus lies.
    fs::create_directory_symlink("../../../../../../bus/usb-serial/drivers/ftdi_sio",
                                 device / "driver");

    PortFacts port;
    port.sysfs_path = tty.string();
    // Set before the call although the tree holds another product name, to show that a fact
    // already present wins over sysfs.
    port.product = "given by udev";
    fill_from_sysfs(port);
    EXPECT_TRUE(port.usb);
    EXPECT_EQ(port.usb_device, usb.string());
    EXPECT_EQ(port.bus_place, "1-4");
    EXPECT_EQ(port.vendor_id, "0403");
    EXPECT_EQ(port.product_id, "6010");
    EXPECT_EQ(port.manufacturer, "FTDI");
    EXPECT_EQ(port.product, "given by udev") << "what udev said stays";
    EXPECT_EQ(port.serial, "") << "no serial attribute: none";
    EXPECT_EQ(port.interface_number, "01");
    EXPECT_EQ(port.driver, "ftdi_sio");
}

TEST_F(SysfsFacts, APcPortAndAPlaceholder) {
    const fs::path tty = dir / "devices/pnp0/00:04/tty/ttyS4";
    put(tty, "type", "4");
    PortFacts port;
    port.sysfs_path = tty.string();
    fill_from_sysfs(port);
    EXPECT_FALSE(port.usb);
    EXPECT_FALSE(is_placeholder_port(tty.string()));
    const fs::path placeholder = dir / "devices/platform/serial8250/tty/ttyS5";
    put(placeholder, "type", "0");
    EXPECT_TRUE(is_placeholder_port(placeholder.string()));
    // This folder was never made, so there is no type to read, and a port without one does not
    // count as a placeholder.
    EXPECT_FALSE(is_placeholder_port((dir / "devices/virtual/tty/tty1").string()));
}

TEST_F(SysfsFacts, UsbIdsNamesVendorAndProduct) {
    const fs::path ids = dir / "usb.ids";
    // The tabs carry the structure: none for a vendor, one for a product of the vendor above, two
    // for an interface. 6001 stands under both vendors, so a search that ignored the vendor would
    // find the wrong name.
    std::ofstream(ids) << "# comment\n"
                          "0402  Someone Else\n"
                          "\t6001  Not this one\n"
                          "0403  Future Technology Devices International, Ltd\n"
                          "\t6001  FT232 Serial (UART) IC\n"
                          "\t\t0000  an interface, not a product\n"
                          "\t6010  FT2232C/D/H Dual UART/FIFO IC\n"
                          "C 02  Communications\n";
    // The first path does not exist, so the lookup has to go on to the next one.
    const UsbNames names = usb_names({(dir / "missing").string(), ids.string()}, "0403", "6010");
    EXPECT_EQ(names.vendor, "Future Technology Devices International, Ltd");
    EXPECT_EQ(names.product, "FT2232C/D/H Dual UART/FIFO IC");
    EXPECT_EQ(usb_names({ids.string()}, "0403", "FFFF").product, "");
    // 6001 is listed, but under other vendors; an unknown vendor yields no name.
    EXPECT_EQ(usb_names({ids.string()}, "1234", "6001").vendor, "");

    // A line with an ID and blanks but no name is no name, and the file reads on.
    std::ofstream(ids) << "0402  \n"
                          "0403  FTDI\n"
                          "\t6001  \n"
                          "\t6010  FT2232C/D/H Dual UART/FIFO IC\n";
    EXPECT_EQ(usb_names({ids.string()}, "0402", "6001").vendor, "");
    // The vendor's name survives when the product's is blank: the two are found independently.
    const UsbNames blank = usb_names({ids.string()}, "0403", "6001");
    EXPECT_EQ(blank.vendor, "FTDI");
    EXPECT_EQ(blank.product, "");
    EXPECT_EQ(usb_names({ids.string()}, "0403", "6010").product, "FT2232C/D/H Dual UART/FIFO IC");
}
