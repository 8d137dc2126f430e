// The simulated fleet: what each device is (model, addresses, texts, credentials, faults) and how
// it is read from, or generated as, a JSON fleet file.
#pragma once

#include "common/address.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nw::sim {

// The model whose replies and network-set requests carry an address count and further addresses.
inline constexpr std::string_view kTwoAddressModel = "Brannoc";

// The private benchmarking range (198.18.0.0/15): the only addresses the simulator puts on an
// interface, so that nothing it does can reach a real network.
bool in_test_range(Ipv4 ip);

// One destination group of a Lu-family port's UDP mode.
struct SimUdpGroup {
    bool enabled = false;
    std::uint16_t port = 0;
    Ipv4 from = 0;
    Ipv4 to = 0;
};

// The settings one serial port starts with; the configuration side keeps them (changed by the
// workstation) for the life of the simulator. Names follow the workstation's PortSettings.
struct SimPort {
    std::uint8_t type = 1;
    std::uint8_t type_caps = 0x05;
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;
    std::uint8_t stop_bits = 1;
    std::uint8_t parity = 1;
    std::uint8_t flow_control = 1;
    std::uint8_t keep_serial_buffer = 2;
    std::uint8_t virtual_com = 2;
    std::uint16_t extra_word = 0;
    std::string alias; // at most 6 characters
    std::uint8_t lan_port = 0; // ZEMA family: 1 or 2
    std::uint8_t sn_delim_kind = 4;
    std::uint16_t sn_delim_value = 0;
    std::uint8_t ns_delim_kind = 4;
    std::uint16_t ns_delim_value = 0;
    // The port answers the new-style delimiter requests (both directions) when set.
    bool new_delimiter = false;
    std::uint16_t sn_flags = 0, sn_timer = 0, sn_max_bytes = 0;
    std::uint8_t sn_len = 0, sn_char1 = 0, sn_char2 = 0;
    std::uint16_t ns_flags = 0, ns_timer = 0, ns_max_bytes = 0;
    std::uint8_t ns_len = 0, ns_char1 = 0, ns_char2 = 0;
    // The current link mode and its data, read as the workstation's short form: link_port is the
    // local port (TCP server) or the destination port (TCP client, UDP), link_ip the filter
    // address or the destination. The other modes start with empty data.
    std::uint8_t link_mode = 1;
    std::uint16_t link_port = 0;
    std::uint8_t filter_ip = 0;
    Ipv4 link_ip = 0;
    std::uint16_t udp_local_port = 0;
    // Lu family only (extended link data).
    std::uint32_t max_connections = 1;
    bool dest2_enabled = false;
    Ipv4 dest2_ip = 0;
    std::uint16_t dest2_port = 0;
    std::vector<SimUdpGroup> udp_groups; // the device's number of groups
};

// Faults of the configuration side.
struct SimConfigFaults {
    bool no_answer = false;            // greets, then answers nothing
    bool close_after_greeting = false; // greets, then closes
    bool drop_mid_exchange = false;    // sends half of its first reply, then closes
    bool split_replies = false;        // every reply in pieces, cut inside records
    bool record_segments = false;      // every record of a reply in its own segment, 100 ms apart
    bool echo_differs = false;         // set echoes differ from what was stored
    int reply_delay_ms = 0;            // every reply this much later (0..10000)
};

// Faults of the firmware side.
struct SimFirmwareFaults {
    bool refuse = false;                // hello and magic check answered with "refused"
    bool reject_login = false;          // every login answered "... incorrect"
    bool wrong_magic = false;           // the device expects another magic string
    bool reject_image = false;          // the end message answered with an abort text
    bool close_at_end = false;          // closes instead of answering the end message
    bool close_midway = false;          // drops the connection at the third data block or piece
    bool lu_close_after_header = false; // Lu: closes instead of answering the header
    bool lu_refuse_header = false;      // Lu: answers the header with 'b'
    int ack_delay_ms = 0;               // every firmware reply this much later (0..10000)
};

struct SimFirmware {
    bool login = false;  // hello is answered with "login required"
    std::string magic;   // the magic string binary images must end with (default: the model)
    SimFirmwareFaults faults;
};

struct SimDevice {
    std::string model;     // at most 16 characters
    Ipv4 ip = 0;
    MacAddress mac{};
    Ipv4 netmask = 0;
    Ipv4 gateway = 0;
    std::string host_name; // at most 16 characters
    std::uint8_t kernel_major = 1;
    std::uint8_t kernel_minor = 0;
    std::string ap_info;     // at most 125 characters (21 when port_status is given)
    std::string port_status; // letters S/A/C/B/U, at most 16; sent only for "TerminalSrv" ap_info
    bool dhcp = false;
    std::uint8_t serial_ports = 1;
    std::uint8_t protocol_level = 0;
    std::uint8_t flag89 = 0;
    std::string user = "admin"; // at most 20 characters
    std::string password;       // at most 20 characters
    Ipv4 alt_ip = 0;            // 0: none
    std::uint32_t ip_count = 0;
    std::vector<Ipv4> extra_ips; // at most 2
    int reboot_seconds = 5;
    bool silent = false; // fault: hears everything, answers no search

    // Configuration side (TCP).
    std::string config_type;               // "Normal", "ZEMA_Normal", "ZEMA_Special", "Lu_Normal", "Lu_Special"
    std::vector<std::uint16_t> probe_ports; // accepted for the type probe
    std::string greeting;
    std::string snmp_name, snmp_location, snmp_contact; // at most 16 characters each
    int udp_groups = 8;                    // Lu family: UDP destination groups per port
    // A request for all of a port's settings is answered with every reply there is (the LAN port
    // and the network-to-serial delimiter included), or only with those of the device's family.
    bool family_replies_only = false;
    std::vector<SimPort> ports;            // one per serial port
    // The serial data path: each port's TCP server or client link carries what the serial line
    // sends and receives, and an echoing peer sits on the serial line.
    bool serial_echo = false;
    SimConfigFaults config_faults;
    SimFirmware firmware;

    bool lu_family() const { return config_type == "Lu_Normal" || config_type == "Lu_Special"; }
    bool zema_family() const { return config_type == "ZEMA_Normal" || config_type == "ZEMA_Special"; }
    std::uint16_t config_port() const { return lu_family() ? 55960 : 23; }

    // Every address the device answers unicast requests on: ip, alt_ip, extra_ips (no zeros).
    std::vector<Ipv4> addresses() const;
};

struct Fleet {
    std::vector<SimDevice> devices;
};

struct FleetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kMaxFleetDevices = 4096;
inline constexpr std::size_t kMaxGeneratedDevices = 1024;

// Parses a fleet document; throws FleetError naming the device index and key of the first problem.
Fleet parse_fleet(const nlohmann::json& doc);
// Reads and parses a fleet file; throws FleetError (also for unreadable files and bad JSON).
Fleet load_fleet(const std::string& path);

// A fleet document of `count` devices with consecutive addresses from `base` and consecutive MACs,
// cycling through the model families; throws FleetError when count or range is out of bounds.
nlohmann::json generate_fleet(std::size_t count, Ipv4 base);

// Every address the fleet uses, each once, in fleet order.
std::vector<Ipv4> fleet_addresses(const Fleet& fleet);

} // namespace nw::sim
