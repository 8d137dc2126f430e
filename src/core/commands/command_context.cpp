/*
 * Carries out the shared helpers of commands: summing a Report's per-device outcomes, turning a
 * failed configuration exchange into an Outcome, naming a device in message arguments, and the
 * checks a single-device command passes before it talks to a device. Each reachability helper
 * treats a missing gate as reachable. pass_reachability_gate checks the subnet only for a
 * broadcast search, and makes the device reachable only when it lies outside the subnet.
 */
#include "commands/command_context.h"

#include "tools/reachability.h"

#include "common/fixed_text.h"

namespace nw {

void Report::conclude() {
    // An empty report keeps whatever outcome it already has.
    if (devices.empty()) return;
    outcome = Outcome::done;
    for (const DeviceOutcome& d : devices) {
        if (d.outcome == Outcome::done) continue;
        // The first failure in visit order wins: done, refused, not_sent concludes as refused.
        outcome = d.outcome;
        return;
    }
}

const DeviceOutcome* Report::find(const DeviceRecord* record) const {
    for (const DeviceOutcome& d : devices)
        if (d.record == record) return &d;
    return nullptr;
}

Outcome outcome_of(const ExchangeReport& r) {
    if (!r.connected || !r.sent) return Outcome::unreachable;
    if (r.refused()) return Outcome::refused;
    // An unknown status with nothing seen means no answer at all; any other result that reached
    // here, such as a known status that was no refusal, counts as refused.
    if (r.status == kStatusUnknown && r.seen == 0) return Outcome::unreachable;
    return Outcome::refused;
}

bool CommandContext::refuse_shared_address(const DeviceRecord& record) const {
    if (!record.dup_ip) return false;
    const auto o = ipv4_octets(record.ip);
    op.message(OperatorText(kSharedAddress, {std::to_string(o[0]), std::to_string(o[1]), std::to_string(o[2]),
                                             std::to_string(o[3])}),
               MessageKind::warning);
    return true;
}

std::vector<std::string> device_text_args(const DeviceRecord& r) {
    const auto o = ipv4_octets(r.ip);
    return {bounded_text(r.model, sizeof r.model), std::to_string(o[0]), std::to_string(o[1]), std::to_string(o[2]),
            std::to_string(o[3])};
}

bool CommandContext::same_subnet(const DeviceRecord& record) const {
    if (reachability == nullptr) return true;
    // The adapters are read again before each check, so address changes since the last check
    // count.
    reachability->refresh_adapters();
    return reachability->same_subnet(record);
}

bool CommandContext::ensure_reachable(const DeviceRecord& record) const {
    if (reachability == nullptr) return true;
    // Each silent candidate costs a probe's wait: off the window thread, behind a progress view.
    bool reachable = false;
    // The result is captured by reference, which relies on run_blocking returning only after the
    // work has finished; the cancel flag is not consulted.
    op.run_blocking(kMakingReachable, [&](const std::atomic<bool>&) {
        reachable = reachability->ensure_reachable(record, &op).reachable();
    });
    return reachable;
}

bool CommandContext::pass_reachability_gate(const DeviceRecord& record) const {
    if (reachability == nullptr) return true;
    if (search_type != SearchType::broadcast || same_subnet(record)) return true;
    return ensure_reachable(record);
}

} // namespace nw
