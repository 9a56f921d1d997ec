// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/sysfs_facts.hpp"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vantle {

namespace fs = std::filesystem;

namespace {

// An attribute's first line, without the line end; empty when there is none.
std::string attribute(const fs::path& folder, const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

bool has_attribute(const fs::path& folder, const char* name) {
    return ::access((folder / name).c_str(), F_OK) == 0;
}

// An attribute into a field that nobody filled yet; what udev said stays.
void keep_or_read(std::string& field, const fs::path& folder, const char* name) {
    if (field.empty())
        field = attribute(folder, name);
}

// The last part of a link's target: a driver's name from the device's "driver" link.
std::string link_name(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

} // namespace

void fill_from_sysfs(PortFacts& port) {
    // The folder of the class device (…/ttyUSB0/tty/ttyUSB0) is under the device it belongs
    // to, which is under the USB interface, under the USB device: each found by what it holds.
    const fs::path tty(port.sysfs_path);
    const fs::path device =
        tty.parent_path().filename() == "tty" ? tty.parent_path().parent_path() : tty.parent_path();
    if (port.driver.empty())
        port.driver = link_name(device / "driver");
    for (fs::path folder = device; folder.has_relative_path() && folder != "/sys";
         folder = folder.parent_path()) {
        if (port.interface_number.empty() && has_attribute(folder, "bInterfaceNumber")) {
            port.interface_number = attribute(folder, "bInterfaceNumber");
            continue;
        }
        if (!has_attribute(folder, "idVendor"))
            continue;
        port.usb = true;
        if (port.usb_device.empty())
            port.usb_device = folder.string();
        if (port.bus_place.empty())
            port.bus_place = folder.filename().string();
        keep_or_read(port.vendor_id, folder, "idVendor");
        keep_or_read(port.product_id, folder, "idProduct");
        keep_or_read(port.manufacturer, folder, "manufacturer");
        keep_or_read(port.product, folder, "product");
        keep_or_read(port.serial, folder, "serial");
        return;
    }
}

bool is_placeholder_port(const std::string& tty_sysfs_path) {
    return attribute(tty_sysfs_path, "type") == "0";
}

} // namespace vantle
