// The workstation of the commands over a running DiscoveryService: requests go out through its
// endpoint, pauses park its search cycles and workers (nested pauses counted), markers and tips go
// to optional callbacks of the front end.
#pragma once

#include "commands/command_context.h"

#include <functional>
#include <vector>

namespace nw {

class DiscoveryService;

class DiscoveryWorkstation : public Workstation {
public:
    explicit DiscoveryWorkstation(DiscoveryService& service) : service_(service) {}

    std::function<void(DeviceRecord&, std::string_view marker, bool on)> on_marker;
    std::function<void()> on_hide_tip;
    // Called with true when the outermost pause begins and with false when it ends.
    std::function<void(bool paused)> on_paused;

    bool has_endpoint() override;
    bool send(const ManagementPacket& packet) override;
    std::uint32_t now() override;
    Ipv4 requester() override;
    void set_marker(DeviceRecord& record, std::string_view marker, bool on) override {
        if (on_marker) on_marker(record, marker, on);
    }
    void hide_tip() override {
        if (on_hide_tip) on_hide_tip();
    }
    void pause(bool ticks) override;
    void resume() override;
    void resume_receiving() override;

    int pause_depth() const { return static_cast<int>(ticks_.size()); }

private:
    DiscoveryService& service_;
    std::vector<bool> ticks_; // one entry per pause in force: whether it parked the tick worker
};

} // namespace nw
