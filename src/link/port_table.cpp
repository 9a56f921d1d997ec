// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/port_table.hpp"

namespace vantle {

namespace {
// Longer paths (/dev/serial/by-id/usb-…) would widen every button of the bar at its natural
// width, where all are as wide as the widest.
constexpr std::size_t max_label_path = 20;
} // namespace

PortEntry device_port_entry(const std::string& path) {
    if (path.size() <= max_label_path)
        return {path, path};
    std::string label = path;
    while (label.size() > 1 && label.back() == '/')
        label.pop_back();
    if (const auto slash = label.rfind('/'); slash != std::string::npos && slash + 1 < label.size())
        label.erase(0, slash + 1);
    return {label, path};
}

} // namespace vantle
