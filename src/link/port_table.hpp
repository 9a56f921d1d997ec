// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vantle {

// One selectable port: the radio button's label and the device node behind it.
struct PortEntry {
    std::string label;
    std::string path;
};
using PortTable = std::vector<PortEntry>;

// The console's fixed ports: the PC's four serial ports and the device's own node.
inline PortTable default_port_table() {
    return {
        {"COM 1", "/dev/ttyS0"}, {"COM 2", "/dev/ttyS1"},        {"COM 3", "/dev/ttyS2"},
        {"COM 4", "/dev/ttyS3"}, {"/dev/vantle", "/dev/vantle"},
    };
}

// The button for a device named on the command line: labelled with its path, or with the path's
// last part when the whole would crowd the button bar.
PortEntry device_port_entry(const std::string& path);

} // namespace vantle
