// Applying the virtual COM settings to devices: each mapped port of a listed device gets the TCP
// link that matches its mapping (TCP server on the mapped port when the workstation connects, TCP
// client towards the workstation when it listens) and its virtual COM mode switched on; in the
// disabling mode (after Release or Remove) the virtual COM mode is switched off instead.
#pragma once

#include "config/config_exchanges.h"
#include "vcom/vcom_list.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace nw {

struct VcomApplySettings {
    ConfigContext config;
    // The device's password as remembered at login (by dotted address); empty when none.
    std::function<std::string(const std::string& ip_text)> password;
    // The workstation address a device in TCP client mode connects to (network order), 0 when none.
    std::function<Ipv4(Ipv4 device_ip)> pc_address;
};

// The device record the configuration exchanges need, made from a list entry.
DeviceRecord vcom_device_record(const VcomDevice& device, const std::string& password);

// Turns the settings read from port k (from 1) into the ones to send: link mode, its TCP port
// (and the workstation's address for a TCP client), the virtual COM flag.
void make_vcom_link_settings(const VcomDevice& device, int port, Ipv4 pc_address, bool lu_family,
                             PortSettings& wanted);

// 1 when the device holds what was sent afterwards, 0 when its answer differs, -1 when no
// connection was made or the first request was not sent. A port without a mapping is 1 at once.
int apply_port(const VcomDevice& device, int port, const VcomApplySettings& settings);

struct VcomApplyEvents {
    std::function<void(const VcomDevice&, int port)> applying;           // before each port
    std::function<void(const VcomDevice&, int port, int result)> failed; // a result of 0 or -1
};

// Every port of every device in order, until `stop` is set; in the disabling mode each port's
// state becomes disabled first. A device's `applied` becomes 1 after its ports, also when stopped
// early.
void run_vcom_apply(const std::vector<VcomDevice*>& devices, bool disabling,
                    const VcomApplySettings& settings, const VcomApplyEvents& events,
                    const std::atomic<bool>& stop);

} // namespace nw
