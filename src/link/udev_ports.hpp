// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The serial ports present, as udev knows them, through GUdev: the tty subsystem's devices that
// have a parent device (no virtual consoles, no pseudo-terminals), less the 8250 placeholders.
// What udev has no data for (a container, a build machine, a device it has not finished with)
// comes from sysfs. Ports appear and go as udev's events say, on the main loop, without polling.

#include "link/port_facts.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GUdevClient GUdevClient;
typedef struct _GUdevDevice GUdevDevice;

namespace vantle {

class UdevPorts {
public:
    // A port appeared or changed (`port` is set), or went away or stopped being a port for the
    // list (it is not): named by its tty's sysfs path.
    using Event = std::function<void(const std::string& sysfs_path, std::optional<PortFacts> port)>;

    // With an Event, the client listens to udev's events from now on.
    explicit UdevPorts(Event event = {});
    ~UdevPorts();
    UdevPorts(const UdevPorts&) = delete;
    UdevPorts& operator=(const UdevPorts&) = delete;

    // The ports present now, in no particular order.
    std::vector<PortFacts> present() const;

private:
    static void on_uevent(GUdevClient* client, const char* action, GUdevDevice* device, void* self);

    GUdevClient* m_client = nullptr;
    Event m_event;
};

// What udev and sysfs say of `device`, or nothing when it is no port for the list.
std::optional<PortFacts> port_facts_of(GUdevDevice* device);

// Whether udev runs here and sends events; without it, the nodes in /dev tell what changes.
bool udev_is_running();

} // namespace vantle
