// The fixed exchanges of the configuration protocol with one device: read and write the settings
// of a serial port, change only its link mode and virtual COM flag, read and write the SNMP texts
// (optionally with the network values), read the device information and the stored link data of
// one mode. Each runs over its own TcpChannel in the request/reply pattern and closes it before it
// returns. They use the device record's ip, password, model and protocol_level.
#pragma once

#include "config/config_codec.h"
#include "config/config_types.h"
#include "config/tcp_channel.h"
#include "discovery/device_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace nw {

// What every exchange runs with.
struct ConfigContext {
    ChannelTimings timings;
    ModelCatalog catalog;
};

// What happened on the wire, for callers that report more than success or failure.
struct ExchangeReport {
    bool connected = false;
    ConnectFailure connect_failure; // why no connection came of it (retrying connects)
    bool sent = false;
    std::uint8_t status = kStatusUnknown; // first status letter seen
    std::uint32_t seen = 0;               // mask of the deciding request
    std::uint32_t expected = 0;
    bool peer_closed = false;
    int quiet_waits = 0; // reply waits that ran out with nothing received

    bool refused() const { return status != kStatusUnknown && status != kStatusAccepted; }
};

// The settings of one serial port (counted from 1), with the device's delimiters: nothing unless
// every expected reply came.
std::optional<PortSettings> get_port_settings(const DeviceRecord& device, int port,
                                              const ConfigContext& context, ExchangeReport* report = nullptr);

// Whether a set-port request carries the interface type: only when it changes and the current
// capability bits allow the change.
bool should_send_type(const PortSettings& wanted, const PortSettings& current);

// Writes `wanted` to the port. Reads the current settings first on the same connection (to decide
// about the interface type), then sends the settings and collects the device's echoes into
// `reported` (when given). `wanted` is adjusted as the device will hold it (capability bits,
// cleared old-style delimiters, virtual COM 0 as 2, the reported ext_len).
//
// Success needs a connection, an accepted login and every expected echo: a device that never
// answered, refused the password or confirmed only part of the settings is a failure.
bool set_port_settings(const DeviceRecord& device, int port, PortSettings* wanted,
                       const ConfigContext& context, ExchangeReport* report = nullptr,
                       PortSettings* reported = nullptr);

// Reads the port's settings, then changes only its link mode data and virtual COM flag (second
// request, no login record; sent whatever the read gave). The settings as the device reports them
// afterwards (the report's mask tells which replies came), or nothing without a connection.
std::optional<PortSettings> set_link_and_virtual_com(const DeviceRecord& device, int port,
                                                     const PortSettings& wanted, const ConfigContext& context,
                                                     ExchangeReport* report = nullptr);

// The virtual COM settings exchange, on one connection: reads the port's settings into `wanted`
// (zero-filled first), keeps a copy in `reported` with its extended link data zeroed, lets
// `change` turn `wanted` into the settings to send, sends its link mode data and virtual COM flag
// and parses the device's answers into `reported`. The outcome: -1 when no connection was made or
// the first request was not sent, else 1 (what came back is in `reported`, the masks in the report).
int exchange_link_settings(const DeviceRecord& device, int port,
                           const std::function<void(PortSettings&)>& change, PortSettings& wanted,
                           PortSettings& reported, const ConfigContext& context,
                           ExchangeReport* report = nullptr);

std::optional<DeviceInfo> get_snmp_texts(const DeviceRecord& device, const ConfigContext& context,
                                         ExchangeReport* report = nullptr);
// Succeeds only when the device echoes exactly the texts (and network values) that were sent.
bool set_snmp_texts(const DeviceRecord& device, const DeviceInfo& wanted, bool with_network,
                    const ConfigContext& context, ExchangeReport* report = nullptr,
                    DeviceInfo* reported = nullptr);
// SNMP texts, address, gateway and netmask.
std::optional<DeviceInfo> get_device_info(const DeviceRecord& device, const ConfigContext& context,
                                          ExchangeReport* report = nullptr);
// The data a Lu-family device keeps for a link mode it is not in: query mode 5 (TCP server),
// 6 (TCP client) or 7 (UDP). Fills `into` (its ext_len stays as it was); true when the link
// reply came.
bool get_stored_link_data(const DeviceRecord& device, std::uint8_t mode, PortSettings& into,
                          const ConfigContext& context, ExchangeReport* report = nullptr);

// A login: quick connect on the configuration port, greeting discarded, the login record sent in
// a 30-byte request, up to five waits for the status. Returns the status letter, 'U' when none
// came (the report tells a failed connect or send apart).
std::uint8_t login_status(const DeviceRecord& device, std::string_view password, const ConfigContext& context,
                          ExchangeReport* report = nullptr);

// The names of the confirmed fields whose echo differs from what was sent (the fields the echo
// mask says were confirmed; link data compared in the form the settings use).
std::vector<std::string> unconfirmed_fields(const PortSettings& wanted, const PortSettings& reported,
                                            std::uint32_t mask, bool type_sent, bool lu_family);

} // namespace nw
