// Discovery as the device list runs it: owns the UDP endpoint and the receive pipeline, runs
// search cycles, merges replies into the device table on the window thread, and drives the tick
// (periodic search, rescan restore, locate repeats). The desktop program and the command-line tool
// both sit on this; what they show is theirs, through DiscoveryObserver.
//
// All calls come from one thread (the window thread), except what the pipeline's workers post to
// the sink, which the caller's loop hands back here through on_datagram_ready and on_tick.
#pragma once

#include "discovery/device_table.h"
#include "discovery/receive_pipeline.h"
#include "discovery/search.h"
#include "discovery/udp_endpoint.h"
#include "platform/tick.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <string>

namespace nw {

// The discovery and display settings the service works with (loaded and saved by the settings
// store).
struct DiscoverySettings {
    int search_seconds = 0;               // SEARCHDEVICESECONDS: period of automatic cycles, < 5 is off
    Ipv4 broadcast = kLimitedBroadcast;   // BROADCASTADDRESS
    int nic_selection = 0;                // NICSELECTION: 0 all interfaces
    std::string nic_bind_ip;              // NICBINDIP
    bool ascending = true;                // ORDERFROMSMALL
    std::uint16_t port = kManagementPort; // the protocol's port; tests may move it
};

class DiscoveryObserver {
public:
    virtual ~DiscoveryObserver() = default;
    // add_or_refresh changed the table: the current record is new (refreshed false) or refreshed.
    virtual void on_record_changed(DeviceTable& table, bool ascending);
    // An aging pass doomed records: remove them (remove_next_doomed until -1) and update the view.
    virtual void on_aging(DeviceTable& table, bool ascending);
    // Login and locate state set aside by a rescan was handed back to the table.
    virtual void on_kept_restored() {}
    virtual void on_reset_ack(Ipv4 /*device*/) {}
};

class DiscoveryService {
public:
    DiscoveryService(DeviceTable& table, DiscoverySettings& settings, DiscoveryObserver& observer,
                     PipelineSink& sink, TickSource now = tick_ms, Sleeper sleep = sleep_ms);
    ~DiscoveryService();
    DiscoveryService(const DiscoveryService&) = delete;
    DiscoveryService& operator=(const DiscoveryService&) = delete;

    // Creates the endpoint when there is none (bound to NICBINDIP when NICSELECTION is set) and
    // opens it; false when it could not be opened.
    bool ensure_endpoint();
    // Shuts the endpoint down and makes a new one (after an adapter change); pauses the receive
    // worker meanwhile.
    bool replace_endpoint();
    UdpEndpoint* endpoint() { return endpoint_ptr_.load(); }

    // Endpoint, ring and workers, then the first search cycle. False when the ring could not be
    // made (discovery then stays off).
    bool start();
    void stop();

    void search_cycle(bool counting);
    std::uint64_t send_requests();
    // The same, from any thread (a long range sweep runs off the window thread), ending early
    // when `cancel` is set; `progress` hears after each request.
    std::uint64_t send_requests(const std::atomic<bool>* cancel,
                      const std::function<void(std::uint64_t sent, std::uint64_t total)>& progress);
    // After a search command's range sweep: restore (nothing kept) and restart the period at the
    // first tick a second later, so a sweep is not followed at once by a periodic cycle.
    void mark_sweep_done() { rescan_tick_ = now_(); }
    // The period of automatic cycles counts from now (after the options changed).
    void restart_search_period() { last_search_tick_ = now_(); }

    // Window-thread handlers of the pipeline's events.
    void on_datagram_ready(int slot, int length);
    void on_tick();
    void on_tick_at(std::uint32_t now);

    // Feeds one datagram straight to the classifier and the table (also used by the handler).
    void handle_datagram(const std::uint8_t* data, std::size_t length);

    // A device entered by hand: added like a reply but never aged. The search filters do not apply
    // (the operator asked for this device). Returns the record's row, or -1 when the table is full.
    int add_manual_device(Ipv4 ip, Ipv4 netmask, Ipv4 gateway, std::string_view model, int serial_ports);

    // Around every command that shows a dialog or waits.
    void pause_discovery();
    void resume_discovery();
    bool search_enabled() const { return search_enabled_; }
    void set_search_enabled(bool on) { search_enabled_ = on; }

    // Search again with the current conditions, keeping login and locate state aside until the
    // first tick at least a second later.
    void rescan();
    bool rescan_pending() const { return rescan_tick_.has_value(); }

    // Every packet the service sends goes here instead of the endpoint (a seam for tests).
    void set_send_hook(PacketSendFn hook) { send_hook_ = std::move(hook); }

    // Sends a request that names its device by MAC to 255.255.255.255 (network settings, locate,
    // reboot, erase); false when there is no endpoint or the datagram did not go out.
    bool send_to_devices(const ManagementPacket& packet);
    // Whether requests can go out: an endpoint exists (or the test seam takes them).
    bool can_send() const { return send_hook_ || endpoint_; }
    // The workstation address written into a request to `destination`: the adapter discovery is
    // bound to, else the one the route to the destination leaves by (see platform/host.h).
    Ipv4 requester_for(Ipv4 destination) const;
    std::uint32_t now() const { return now_(); }


    DeviceTable& table() { return table_; }
    DiscoverySettings& settings() { return settings_; }
    ReceivePipeline& pipeline() { return pipeline_; }
    std::uint32_t last_search_tick() const { return last_search_tick_; }

private:
    bool send_packet(const ManagementPacket& packet, Ipv4 destination);
    // The endpoint's bind address once there is an endpoint (0 again when binding to the adapter
    // failed), else the one the settings ask for; nothing when discovery listens on all adapters.
    std::optional<Ipv4> bound_address() const;

    DeviceTable& table_;
    DiscoverySettings& settings_;
    DiscoveryObserver& observer_;
    TickSource now_;
    Sleeper sleep_;
    std::unique_ptr<UdpEndpoint> endpoint_;
    std::atomic<UdpEndpoint*> endpoint_ptr_{nullptr};
    ReceivePipeline pipeline_;
    bool search_enabled_ = true;
    std::uint32_t last_search_tick_ = 0;
    std::optional<std::uint32_t> rescan_tick_;
    std::atomic<bool> cancel_sweep_{false};
    PacketSendFn send_hook_;
};

} // namespace nw
