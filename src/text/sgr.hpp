// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Select Graphic Rendition: the parameters of "ESC [ ... m" applied to the attributes in force.

#include "text/attributes.hpp"
#include "text/csi_params.hpp"

#include <span>
#include <string_view>

namespace vantle {

// `params` is what stands between "ESC [" and "m": digits, ';' and ':'. An empty parameter is 0;
// codes it does not know are skipped, and the rest of the sequence still applies.
void apply_sgr(std::string_view params, Attributes& attrs);
void apply_sgr(std::span<const CsiParam> params, Attributes& attrs);

} // namespace vantle
