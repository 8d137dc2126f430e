// Finding the devices a command names: a unicast search for addresses, one limited broadcast
// filtered by MAC for MAC addresses, and a short grace afterwards so that a second device answering
// to the same name is noticed. The discovery stays open for the command (locate repeats its
// request from the ticks).
#pragma once

#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nw::cli {

// A --device: an IPv4 address or a MAC address.
struct NamedDevice {
    std::string text;
    std::optional<Ipv4> ip;
    std::optional<MacAddress> mac;
};

class DeviceLookup {
public:
    DeviceLookup();
    ~DeviceLookup();
    DeviceLookup(const DeviceLookup&) = delete;
    DeviceLookup& operator=(const DeviceLookup&) = delete;

    // Finds each named device, binding UDP 55954 to `bind` when given and waiting at most
    // `wait_seconds`. Returns the exit code on failure. Two devices answering one name stop it:
    // `ambiguity_hint` ends that message (by default, name one by its other address). With
    // `keep_going`, a device that does not answer is reported and left out (missing() counts
    // them); it fails only when none answered.
    std::optional<int> find(const std::vector<NamedDevice>& named, const std::string& bind, double wait_seconds,
                            std::ostream& err, bool keep_going = false, const char* ambiguity_hint = nullptr);

    // Devices named by address are looked for with one limited broadcast (filtered by address)
    // instead of a unicast search: a device in another subnet answers only that.
    void set_broadcast_for_addresses(bool on) { broadcast_for_addresses_ = on; }

    const std::vector<DeviceRecord*>& targets() const { return targets_; }
    int missing() const { return missing_; }
    DiscoveryService& service() { return *service_; }
    EventQueue& events() { return events_; }
    void stop();

private:
    DeviceTable table_;
    DiscoverySettings settings_;
    DiscoveryObserver observer_;
    EventQueue events_;
    std::unique_ptr<DiscoveryService> service_;
    std::vector<DeviceRecord*> targets_;
    int missing_ = 0;
    bool broadcast_for_addresses_ = false;
};

} // namespace nw::cli
