// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/port_list_output.hpp"

#include "link/port_catalogue.hpp"

namespace vantle {

// Prints from a catalogue that does not follow changes; flushing first lets a write error still
// held in the buffer reach the status.
int print_port_list(std::FILE* out) {
    const PortCatalogue catalogue({.follow = false});
    for (const ListedPort& port : catalogue.ports())
        std::fprintf(out, "%s\n", list_line(port.facts, port.names).c_str());
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

} // namespace vantle
