/*
 * Adapts DiscoveryService to the Workstation interface of the commands, keeping a stack of nested
 * pauses so that discovery stops on the first pause and starts again only on the matching last
 * resume.
 */
#include "commands/discovery_workstation.h"

#include "discovery/discovery_service.h"

namespace nw {

bool DiscoveryWorkstation::has_endpoint() { return service_.can_send(); }

bool DiscoveryWorkstation::send(const ManagementPacket& packet) { return service_.send_to_devices(packet); }

std::uint32_t DiscoveryWorkstation::now() { return service_.now(); }

// Network-set requests go to the limited broadcast (send above).
Ipv4 DiscoveryWorkstation::requester() { return service_.requester_for(kLimitedBroadcast); }

void DiscoveryWorkstation::pause(bool ticks) {
    // Only the outermost pause hides the tip, pauses discovery and reports on_paused(true); inner
    // pauses only record their ticks choice.
    if (ticks_.empty()) {
        hide_tip();
        service_.pause_discovery();
        if (on_paused) on_paused(true);
    }
    if (ticks) service_.pipeline().pause_ticks();
    // One entry per open pause, so each resume undoes the tick pause of its own pause call.
    ticks_.push_back(ticks);
}

void DiscoveryWorkstation::resume() {
    // A resume without a pause is ignored.
    if (ticks_.empty()) return;
    if (ticks_.back()) service_.pipeline().resume_ticks();
    ticks_.pop_back();
    if (!ticks_.empty()) return;
    service_.resume_discovery();
    if (on_paused) on_paused(false);
}

void DiscoveryWorkstation::resume_receiving() { service_.pipeline().resume_receiving(); }

} // namespace nw
