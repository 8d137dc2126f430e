// The simulated fleet: what each device is (model, addresses, texts, credentials, faults) and how
// it is read from, or generated as, a JSON fleet file.
#pragma once

#include "discovery/address.h"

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
