// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/port_facts.hpp"

#include <string>

namespace vantle {

// Fills in, from sysfs, what udev did not say of the port whose tty is at `port.sysfs_path`
// (/sys/devices/…/ttyUSB0/tty/ttyUSB0): whether a USB device is above it, and that device's
// place on the bus, manufacturer, product, serial, idVendor and idProduct; the interface the
// port is on; the driver of the device the tty belongs to. Fields already set are kept. Only
// attribute files are read: never the port itself.
void fill_from_sysfs(PortFacts& port);

// Whether the tty at `tty_sysfs_path` is a serial core port that no hardware stands behind: the
// placeholders that the 8250 driver makes (ttyS0–31 on most PCs) say type 0.
bool is_placeholder_port(const std::string& tty_sysfs_path);

} // namespace vantle
