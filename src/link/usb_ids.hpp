// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vantle {

// The USB ID database (usb.ids) names vendors and products by their IDs, for a device that
// gives no names of its own. The first of `files` that can be read is searched.
struct UsbNames {
    std::string vendor;
    std::string product;
};
UsbNames usb_names(const std::vector<std::string>& files, const std::string& vendor_id,
                   const std::string& product_id);

// Where Debian and others keep it.
std::vector<std::string> default_usb_ids_files();

} // namespace vantle
