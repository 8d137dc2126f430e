// The fleet's behaviour without sockets: which devices a datagram reaches, what they do with it,
// what is recorded, and the text commands of the control socket. Time is passed in, so reboot
// silences can be exercised without waiting.
#pragma once

#include "config_side.h"
#include "device_side.h"
#include "firmware_side.h"
#include "fleet.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nw::sim {

using Clock = std::chrono::steady_clock;

struct Handling {
    std::vector<std::size_t> answering; // indices of the devices that send a reply, in fleet order
    std::vector<Ipv4> new_addresses;    // addresses a network change brought into use
    nlohmann::json record;              // one line of the request record
};

class FleetServer {
public:
    explicit FleetServer(Fleet fleet);

    // Broadcast addresses of the host's own interfaces; a datagram sent to one reaches every device.
    void set_local_broadcasts(std::vector<Ipv4> broadcasts);

    // One received datagram (any length) from `src` to `dst`.
    Handling handle(const std::uint8_t* data, std::size_t length, Ipv4 src, Ipv4 dst, Clock::time_point now);

    // One control line (without its newline); returns the reply line (without newline).
    std::string control(std::string_view line, Clock::time_point now);

    std::size_t size() const { return devices_.size(); }
    const SimDevice& device(std::size_t index) const { return devices_[index].device; }
    bool down(std::size_t index, Clock::time_point now) const { return devices_[index].down(now); }

    const ConfigLive& config_live(std::size_t index) const { return devices_[index].config; }
    // The devices a control command names by MAC (and address, when several share the MAC).
    std::vector<std::size_t> named(std::string_view mac_text, std::string_view ip_text, std::string& error) const;

    // Bytes received on a configuration connection of a device; the replies to send back.
    ConfigOutcome config_bytes(std::size_t index, ConfigConnection& connection, const std::uint8_t* data,
                               std::size_t length);

    // Bytes received on a firmware connection of a device; the replies to send back.
    FirmwareOutcome firmware_bytes(std::size_t index, FirmwareConnection& connection, const std::uint8_t* data,
                                   std::size_t length);
    void firmware_closed(std::size_t index, FirmwareConnection& connection);

private:
    struct Counters {
        std::uint64_t locate = 0, reboot = 0, erase = 0, network = 0;
    };
    struct Live {
        SimDevice device;
        Clock::time_point down_until{};
        Counters counts;
        ConfigLive config;
        FirmwareLive firmware;
        bool down(Clock::time_point now) const { return now < down_until; }
    };

    bool is_broadcast(Ipv4 dst) const;
    std::vector<std::size_t> reached_by(Ipv4 dst) const;
    std::vector<std::size_t> with_mac(const MacAddress& mac, std::string_view ip_text, std::string& error) const;

    std::vector<Live> devices_;
    std::vector<Ipv4> local_broadcasts_;
};

} // namespace nw::sim
