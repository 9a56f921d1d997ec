// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace vantle {

// What the system says of one serial port present, from udev or, where udev has nothing to say,
// from sysfs: the one form in which the list takes its ports, whichever source told them. Every
// text is as the system gave it, outside input that the names make safe to show. An empty field
// is a fact nobody gave.
struct PortFacts {
    std::string node;       // /dev/ttyUSB0
    std::string sysfs_path; // the tty's own, which events name
    bool usb = false;
    std::string usb_device; // the sysfs path of its USB device, which the ports of one chip share
    std::string vendor_id;  // "0403"
    std::string product_id; // "6001"
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string vendor_from_database; // udev's names from the USB database
    std::string model_from_database;
    std::string interface_number; // "00", "01": which port of a chip with several
    std::string bus_place;        // "1-4.2": where on the bus it is plugged in
    std::string driver;           // ftdi_sio, cdc_acm, serial8250, …
    std::string by_id;            // /dev/serial/by-id/…
    std::string by_path;          // /dev/serial/by-path/…

    bool operator==(const PortFacts&) const = default;
};

} // namespace vantle
