// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gio/gio.h>
#include <string>

namespace vantle::test {

// A string attribute of item `index` of a menu model ("label", "action", "accel"); empty when
// the item has none.
inline std::string menu_attribute(GMenuModel* model, int index, const char* attribute) {
    GVariant* v =
        g_menu_model_get_item_attribute_value(model, index, attribute, G_VARIANT_TYPE_STRING);
    std::string value = v ? g_variant_get_string(v, nullptr) : "";
    if (v)
        g_variant_unref(v);
    return value;
}

} // namespace vantle::test
