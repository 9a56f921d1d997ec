// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/usb_ids.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace vantle {

namespace {

// Looks up vendor and product names by ID in a text list. The IDs are lower-cased first, because
// lines are compared byte for byte, and then the first file that opens is scanned. An unindented
// match gives the vendor's name, and the lines under it with a single tab are tried for the
// product. A name that is not found stays empty.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "0403  Future Technology Devices International, Ltd": the ID, two spaces, the name.
bool id_line(const std::string& line, std::size_t indent, const std::string& id,
             std::string& name) {
    // The size test comes first so that the byte after the ID can be indexed. That byte must be a
    // space, so a longer ID with the same beginning does not match.
    if (line.size() < indent + id.size() + 2 || line.compare(indent, id.size(), id) != 0 ||
        line[indent + id.size()] != ' ')
        return false;
    const std::size_t from = line.find_first_not_of(' ', indent + id.size());
    if (from == std::string::npos)
        return false; // an ID with no name after it
    name = line.substr(from);
    return true;
}

} // namespace

UsbNames usb_names(const std::vector<std::string>& files, const std::string& vendor_id,
                   const std::string& product_id) {
    UsbNames names;
    const std::string vendor = lower(vendor_id), product = lower(product_id);
    if (vendor.size() != 4)
        return names;
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in)
            continue;
        std::string line;
        bool in_vendor = false;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            if (line[0] != '\t') {
                if (in_vendor)
                    break; // past the vendor's products
                // The lists of classes and the rest follow the vendors, under keywords.
                if (line.rfind("C ", 0) == 0)
                    break;
                in_vendor = id_line(line, 0, vendor, names.vendor);
            } else if (in_vendor && line.size() > 1 && line[1] != '\t' &&
                       id_line(line, 1, product, names.product)) {
                break;
            }
        }
        // The first file that opens settles the result, even if it lacks the vendor; later ones
        // only stand in for files that cannot be opened.
        return names;
    }
    return names;
}

std::vector<std::string> default_usb_ids_files() {
    return {"/usr/share/misc/usb.ids", "/usr/share/hwdata/usb.ids", "/var/lib/usbutils/usb.ids"};
}

} // namespace vantle
