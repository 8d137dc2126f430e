/*
 * Keeps the redirector's ports in line with the list's mappings and changes mappings on request.
 * Each operation makes its own VcomRedirector, which commits when it goes out of scope, so the
 * writes of one sync_port, modify_vcom_port or release_vcom_port are staged together.
 * put_vcom_role writes one role's fields. sync_port compares a port with its list entry and
 * rewrites it, and check_vcom_list gathers the ports sync_port rewrote. Errors go to the
 * endpoint's stream, or to std::cerr when it has none.
 */
#include "vcom/vcom_mapping.h"

#include <iostream>

namespace nw {

namespace {

std::ostream& errors_of(const VcomEndpoint& e) {
    return e.errors ? *e.errors : std::cerr;
}

std::size_t index_of(int port) {
    return static_cast<std::size_t>(port - 1);
}

bool valid_port(const VcomDevice& d, int port) {
    return port >= 1 && port <= d.port_count;
}

} // namespace

// Server mode means the workstation connects out to the device's address and stops listening;
// client mode means it listens on tcp_port and stops connecting. The chain stops at the first
// failed write, so restore is written only after every role field has been written.
bool put_vcom_role(VcomRedirector& r, const std::string& name, bool server_mode, const std::string& ip_text,
                   int tcp_port, bool restore) {
    const bool role_set = server_mode
                              ? r.put_connect_enabled(name, true) && r.put_remote_host(name, ip_text) &&
                                    r.put_remote_port(name, tcp_port) && r.put_listen_enabled(name, false)
                              : r.put_listen_enabled(name, true) && r.put_listen_port(name, tcp_port) &&
                                    r.put_connect_enabled(name, false);
    return role_set && r.put_restore_connection(name, restore);
}

// Returns 1 when the port was missing or differed and writes were attempted, even if they failed;
// returns 0 when it matched, was not enabled and mapped, or a query failed.
int sync_port(const VcomDevice& d, int port, const VcomEndpoint& endpoint) {
    if (!valid_port(d, port)) return 0;
    const std::size_t k = index_of(port);
    if (d.state[k] != kVcomPortEnabled || d.map_com[k] == 0) return 0;
    VcomRedirector r(errors_of(endpoint), endpoint.socket);
    const std::string name = vcom_port_name(d.map_com[k]);
    const auto available = r.is_available(name);
    if (!available) return 0;
    const auto known = r.is_redirector_port(name);
    if (!known) return 0;
    // A free name, or one the redirector does not know, has to be added before its role can be
    // written.
    if (*available || !*known) {
        // Missing in the redirector: that is a difference whether or not the add works.
        if (!r.add(name)) return 1;
    } else {
        const auto held = r.item(name);
        if (!held) return 0;
        // Server mode checks connect_enabled, remote_port and remote_host; client mode checks
        // listen_enabled and listen_port. Restore is compared as 0 or 1, so any other stored
        // restore value always differs.
        bool differs = d.mode[k] == 1 ? !(held->connect_enabled && held->remote_port == d.tcp_port[k] &&
                                          held->remote_host == d.ip())
                                      : !(held->listen_enabled && held->listen_port == d.tcp_port[k]);
        if ((held->restore_connection ? 1 : 0) != d.restore[k]) differs = true;
        if (!differs) return 0;
    }
    put_vcom_role(r, name, d.mode[k] == 1, d.ip(), d.tcp_port[k], d.restore[k] != 0);
    return 1;
}

// sync_port also rewrites the ports it finds, so a check changes the redirector. Each differing
// port adds two lines.
std::string check_vcom_list(const std::vector<VcomDevice>& devices, const VcomEndpoint& endpoint) {
    std::string conflicts;
    for (const VcomDevice& d : devices) {
        for (int port = 1; port <= d.port_count; ++port) {
            if (d.state[index_of(port)] == kVcomPortNotSelected) continue;
            if (sync_port(d, port, endpoint) != 1) continue;
            conflicts += "DEVICE(model=" + d.model_text() + ", IP=" + d.ip() +
                         ", Physical-Port=" + std::to_string(port) +
                         ")\n     Mapping port=" + std::to_string(d.tcp_port[index_of(port)]) +
                         ", VCOM=" + std::to_string(d.map_com[index_of(port)]) + " conflict with Serial/IP\n";
        }
    }
    return conflicts;
}

// Starts at the larger of from and kMinComNumber. It returns nullopt both when a query fails and
// when no number up to kMaxComNumber is free.
std::optional<int> first_available_com(VcomRedirector& r, int from) {
    for (int com = std::max(from, kMinComNumber); com <= kMaxComNumber; ++com) {
        const auto available = r.is_available(vcom_port_name(com));
        if (!available) return std::nullopt;
        if (*available) return com;
    }
    return std::nullopt;
}

bool modify_vcom_port(VcomDevice& d, int port, const VcomPortChoice& choice, const VcomEndpoint& endpoint) {
    if (!valid_port(d, port)) return false;
    const std::size_t k = index_of(port);
    const int old = d.map_com[k];
    VcomRedirector r(errors_of(endpoint), endpoint.socket);
    if (choice.com_number != 0) {
        const std::string name = vcom_port_name(choice.com_number);
        const auto available = r.is_available(name);
        if (!available) return false;
        // A new name that is already a redirector port is not added again.
        if (*available && !r.add(name)) return false;
        if (old != 0 && old != choice.com_number) {
            const std::string old_name = vcom_port_name(old);
            const auto known = r.is_redirector_port(old_name);
            const auto old_free = known ? r.is_available(old_name) : std::nullopt;
            // The old name's availability is asked only when its first query succeeded. It is
            // removed only when it is a redirector port that is not free.
            if (!known || !old_free) return false;
            if (*known && !*old_free && !r.remove(old_name)) return false;
        }
        if (!put_vcom_role(r, name, choice.server_mode, d.ip(), choice.tcp_port, choice.restore))
            return false;
        // The list entry changes only after the commit works. An earlier failure returns false
        // with the entry untouched, while the redirector changes already made stay.
        if (!r.commit()) return false;
        d.restore[k] = choice.restore ? 1 : 0;
        d.mode[k] = choice.server_mode ? 1 : 0;
        d.tcp_port[k] = choice.tcp_port;
        d.map_com[k] = choice.com_number;
    } else if (old != 0) {
        if (!r.unmap(vcom_port_name(old)) || !r.commit()) return false;
        d.map_com[k] = 0;
        d.tcp_port[k] = 0;
    }
    d.applied = 0;
    return true;
}

// The unmap result is not checked: the port loses its row whether or not the redirector agreed.
void release_vcom_port(VcomDevice& d, int port, const VcomEndpoint& endpoint) {
    if (!valid_port(d, port)) return;
    const std::size_t k = index_of(port);
    if (d.map_com[k] != 0) {
        VcomRedirector r(errors_of(endpoint), endpoint.socket);
        r.unmap(vcom_port_name(d.map_com[k]));
    }
    d.state[k] = kVcomPortNotSelected;
}

// Only the listed ports keep their map_com, so apply_port skips every other port with a result of
// 1; duplicates and numbers outside the ports change nothing.
VcomDevice vcom_release_copy(const VcomDevice& device, const std::vector<int>& released_ports) {
    VcomDevice copy = device;
    for (int port = 1; port <= copy.port_count; ++port) {
        bool released = false;
        for (int r : released_ports)
            released = released || r == port;
        if (!released) copy.map_com[index_of(port)] = 0;
    }
    return copy;
}

bool vcom_device_in_use(const VcomDevice& device) {
    for (const std::int32_t s : device.state)
        if (s == kVcomPortEnabled) return true;
    return false;
}

} // namespace nw
