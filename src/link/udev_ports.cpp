// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/udev_ports.hpp"

#include "link/port_names.hpp"
#include "link/sysfs_facts.hpp"

#include <cstring>
#include <dirent.h>
#include <gudev/gudev.h>
#include <sstream>
#include <unistd.h>

namespace vantle {

namespace {

std::string property(GUdevDevice* device, const char* name) {
    const char* value = g_udev_device_get_property(device, name);
    return value ? value : "";
}

// udev's name from the device's own string, unless udev made it up from the ID for want of one.
std::string own_name(GUdevDevice* device, const char* encoded, const std::string& id) {
    std::string name = decode_udev_escapes(property(device, encoded));
    return name == id ? std::string() : name;
}

// The entries of a folder of /sys/class.
std::vector<std::string> class_members(const char* folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool has_device_link(const char* sysfs_path) {
    return ::access((std::string(sysfs_path) + "/device").c_str(), F_OK) == 0;
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The node's links: udev's, or where GUdev has no database to read them from, those the
// device's DEVLINKS gives.
void take_links(GUdevDevice* device, PortFacts& port) {
    std::vector<std::string> links;
    if (const char* const* symlinks = g_udev_device_get_device_file_symlinks(device))
        for (; *symlinks; ++symlinks)
            links.emplace_back(*symlinks);
    if (links.empty()) {
        std::istringstream words(property(device, "DEVLINKS"));
        for (std::string link; words >> link;)
            links.push_back(link);
    }
    for (const std::string& link : links) {
        if (port.by_id.empty() && starts_with(link, "/dev/serial/by-id/"))
            port.by_id = link;
        else if (port.by_path.empty() && starts_with(link, "/dev/serial/by-path/"))
            port.by_path = link;
    }
}

} // namespace

std::optional<PortFacts> port_facts_of(GUdevDevice* device) {
    const char* node = g_udev_device_get_device_file(device);
    const char* sysfs_path = g_udev_device_get_sysfs_path(device);
    if (!node || !sysfs_path)
        return std::nullopt;
    // No device behind it: a virtual console, the console, a pseudo-terminal's master.
    if (!has_device_link(sysfs_path) || is_placeholder_port(sysfs_path))
        return std::nullopt;

    PortFacts port;
    port.node = node;
    port.sysfs_path = sysfs_path;
    // Where udev has no data, each property asked for is a look for its database again.
    if (property(device, "ID_BUS") == "usb") {
        port.usb = true;
        port.vendor_id = property(device, "ID_VENDOR_ID");
        port.product_id = property(device, "ID_MODEL_ID");
        port.manufacturer = own_name(device, "ID_VENDOR_ENC", port.vendor_id);
        port.product = own_name(device, "ID_MODEL_ENC", port.product_id);
        port.serial = property(device, "ID_SERIAL_SHORT");
        port.vendor_from_database = property(device, "ID_VENDOR_FROM_DATABASE");
        port.model_from_database = property(device, "ID_MODEL_FROM_DATABASE");
        port.interface_number = property(device, "ID_USB_INTERFACE_NUM");
        port.driver = property(device, "ID_USB_DRIVER");
    }
    take_links(device, port);
    fill_from_sysfs(port);
    return port;
}

UdevPorts::UdevPorts(Event event) : m_event(std::move(event)) {
    const char* subsystems[] = {"tty", nullptr};
    // Without an Event, no subsystem is listened to: the client only looks.
    m_client = g_udev_client_new(m_event ? subsystems : nullptr);
    if (m_event)
        g_signal_connect(m_client, "uevent", G_CALLBACK(&UdevPorts::on_uevent), this);
}

UdevPorts::~UdevPorts() {
    g_signal_handlers_disconnect_by_data(m_client, this);
    g_object_unref(m_client);
}

std::vector<PortFacts> UdevPorts::present() const {
    // The class's folder names every tty; udev's enumerator would look through every bus and
    // class for them, several times slower.
    std::vector<PortFacts> ports;
    for (const std::string& name : class_members("/sys/class/tty")) {
        // Most are virtual consoles, which have no device behind them: passed over before udev
        // is asked about them.
        if (!has_device_link(("/sys/class/tty/" + name).c_str()))
            continue;
        GUdevDevice* device =
            g_udev_client_query_by_subsystem_and_name(m_client, "tty", name.c_str());
        if (!device)
            continue;
        if (auto port = port_facts_of(device))
            ports.push_back(std::move(*port));
        g_object_unref(device);
    }
    return ports;
}

void UdevPorts::on_uevent(GUdevClient*, const char* action, GUdevDevice* device, void* self) {
    auto& ports = *static_cast<UdevPorts*>(self);
    const char* sysfs_path = g_udev_device_get_sysfs_path(device);
    if (!sysfs_path)
        return;
    try {
        std::optional<PortFacts> port;
        if (std::strcmp(action, "remove") != 0)
            port = port_facts_of(device);
        ports.m_event(sysfs_path, std::move(port));
    } catch (const std::exception&) {
        // Out of memory: the list stays as it was, and the next event may tell more.
    }
}

bool udev_is_running() {
    return ::access("/run/udev/control", F_OK) == 0;
}

} // namespace vantle
