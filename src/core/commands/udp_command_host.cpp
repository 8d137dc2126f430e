/*
 * Implements UdpCommandHost over a DiscoveryService: sending, the clock and the requester address
 * are all forwarded to the service. pause() and resume() are paired through ticks_paused_, so
 * resume() restarts the tick worker only when pause() parked it. Also holds the helpers that write
 * credentials into a record and ask the operator for them in the Authorize form of the login
 * dialog.
 */
#include "commands/udp_command_host.h"

#include "common/fixed_text.h"
#include "commands/operator.h"
#include "discovery/device_table.h"
#include "discovery/discovery_service.h"

#include <algorithm>
#include <cstring>

namespace nw {

void set_credentials(DeviceRecord& r, std::string_view user_name, std::string_view password) {
    put_bounded_text(r.user_name, sizeof r.user_name, user_name);
    put_bounded_text(r.password, sizeof r.password, password);
}

// The prompt opens with the record's current user name; the record is written only when the
// operator answers.
std::optional<LoginAnswer> ask_authorize(Operator& op, DeviceRecord& copy, int selected_count) {
    LoginPrompt prompt;
    prompt.model = bounded_text(copy.model, sizeof copy.model);
    prompt.ip = format_ipv4(copy.ip);
    prompt.user_name = bounded_text(copy.user_name, sizeof copy.user_name);
    prompt.selected_count = selected_count;
    prompt.authorize = true;
    auto answer = op.ask_login(prompt);
    if (answer) set_credentials(copy, answer->user_name, answer->password);
    return answer;
}

bool DiscoveryCommandHost::has_endpoint() { return service_.can_send(); }

bool DiscoveryCommandHost::send(const ManagementPacket& packet) { return service_.send_to_devices(packet); }

std::uint32_t DiscoveryCommandHost::now() { return service_.now(); }

// Network-set requests go to the limited broadcast (send above).
Ipv4 DiscoveryCommandHost::requester() { return service_.requester_for(kLimitedBroadcast); }

// ticks_paused_ records whether this call parked the tick worker; a pause(false) clears it, so a
// later resume() leaves ticks alone.
void DiscoveryCommandHost::pause(bool ticks) {
    service_.pause_discovery();
    if (ticks) service_.pipeline().pause_ticks();
    ticks_paused_ = ticks;
}

void DiscoveryCommandHost::resume_receiving() {
    service_.pipeline().resume_receiving();
}

// Runs in the reverse order of pause(). The flag is cleared either way, so a repeated resume()
// does not resume ticks twice.
void DiscoveryCommandHost::resume() {
    if (ticks_paused_) service_.pipeline().resume_ticks();
    ticks_paused_ = false;
    service_.resume_discovery();
}

} // namespace nw
