// The virtual COM list and the redirector kept in step: the check of a loaded list against the
// redirector, mapping a device port to a COM port (allocation and Modify), and releasing it.
// Each operation talks to the redirector on its own connection (VcomRedirector); a redirector
// failure is reported there and ends that operation's redirector steps.
#pragma once

#include "vcom/redirector.h"
#include "vcom/vcom_list.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace nw {

// How operations reach the redirector: where failures are reported, and its socket (empty: the
// daemon's default socket).
struct VcomEndpoint {
    std::ostream* errors = nullptr;
    std::filesystem::path socket;
};

// The first TCP port of a device's ports in an allocation: port k gets kFirstVcomTcpPort + k - 1.
inline constexpr int kFirstVcomTcpPort = 4660;

// Checks an enabled, mapped port against the redirector and rewrites the redirector's port where
// it differs (adding it when missing): 1 when it differed, else 0. Other ports return 0 at once.
int sync_port(const VcomDevice& device, int port, const VcomEndpoint& endpoint);

// Every row's port through sync_port, in list order; the conflict report ("DEVICE(model=...,
// IP=..., Physical-Port=k)\n     Mapping port=..., VCOM=... conflict with Serial/IP\n" per port
// that differed), empty when none did.
std::string check_vcom_list(const std::vector<VcomDevice>& devices, const VcomEndpoint& endpoint);

// Sets a redirector port up for one role: server mode (the device is the TCP server) connects to
// ip_text:tcp_port, client mode listens on tcp_port; then restore_connection.
bool put_vcom_role(VcomRedirector& redirector, const std::string& name, bool server_mode,
                   const std::string& ip_text, int tcp_port, bool restore);

// The first COM number from `from` up to 256 whose name is available; nothing when none is, or
// the redirector failed.
std::optional<int> first_available_com(VcomRedirector& redirector, int from);

// What the port settings dialog chose for one port.
struct VcomPortChoice {
    int com_number = 0; // 0: none
    int tcp_port = 0;
    bool server_mode = true;
    bool restore = false;
};

// Modify: maps port k (from 1) of the device as chosen (taking the COM port, dropping an old one
// that differs), or with com_number 0 unmaps it. The record follows only when the redirector
// took everything; `applied` becomes 0 then. False on a redirector failure.
bool modify_vcom_port(VcomDevice& device, int port, const VcomPortChoice& choice,
                      const VcomEndpoint& endpoint);

// Release: unmaps port k's COM port (when it has one) and marks the port not selected. The
// mapping stays in the record, so that switching the device's virtual COM mode off afterwards
// (vcom_release_copy) still reaches the port. A redirector failure is reported; the port is
// released all the same.
void release_vcom_port(VcomDevice& device, int port, const VcomEndpoint& endpoint);

// The copy of a device that the disabling apply after a Release works on: only the ports that
// were released keep their mapping, so the ports still listed keep their virtual COM mode.
VcomDevice vcom_release_copy(const VcomDevice& device, const std::vector<int>& released_ports);

// Whether any port of the device is still enabled (a device without one leaves the list).
bool vcom_device_in_use(const VcomDevice& device);

} // namespace nw
