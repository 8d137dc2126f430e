/*
 * Runs the two-device pairing command. It checks the selection and the pair, then, while discovery
 * is paused, gathers any credentials and the operation area from the operator. It then sends one
 * pairing datagram to each device and reports the network name and key it chose. The two records
 * are copied before the prompts, and the datagrams are built from those copies. The stored
 * operation area is read from and written to the user profile only when a profile is present.
 */
#include "commands/linkora.h"

#include "commands/udp_requests.h"
#include "platform/profile_store.h"

#include <algorithm>

namespace nw {

namespace {
constexpr const char* kSection = "Linkora";
constexpr const char* kAreaKey = "OPERATIONAREA";
} // namespace

LinkoraResult linkora(CommandContext& c, PairingOperation operation) {
    LinkoraResult result;
    Report& report = result.report;
    c.workstation.hide_tip();
    // Exactly two devices must be selected. Their order decides which is first, and the first
    // one's MAC seeds the network name and key.
    if (c.selection.selected.size() != 2) {
        c.op.message(linkora_text::two_devices, MessageKind::warning);
        report.outcome = Outcome::invalid;
        return result;
    }
    DeviceRecord* first = c.selection.selected[0];
    DeviceRecord* second = c.selection.selected[1];
    const bool unlink = operation == PairingOperation::unlink;
    if (unlink) {
        if (!linked_pair(*first, *second)) {
            c.op.message(linkora_text::unlink_only, MessageKind::warning);
            report.outcome = Outcome::invalid;
            return result;
        }
        // Unlinking is offered only for a pair that linked_pair accepts, and it is always treated
        // as WDS.
        result.kind = LinkKind::wds;
    } else {
        result.kind = link_kind(*first, *second);
        if (!result.kind) {
            c.op.message(linkora_text::invalid_pair, MessageKind::warning);
            report.outcome = Outcome::invalid;
            return result;
        }
        if (*result.kind == LinkKind::wps && !c.op.ask_yes_no(linkora_text::ap_mode_question)) {
            report.outcome = Outcome::cancelled;
            return result;
        }
    }

    // No search cycle, no receiving, no ticks while the operator answers.
    DiscoveryPause pause(c.workstation, true);
    // ask_authorize is given these copies by reference, and the datagrams are later built from
    // them, not from the listed records.
    DeviceRecord copies[2] = {*first, *second};
    for (DeviceRecord& copy : copies) {
        if (copy.logged_in) continue;
        if (!ask_authorize(c, copy, 1)) {
            report.outcome = c.cancelled();
            return result;
        }
    }
    std::uint8_t area = 0;
    if (!unlink && *result.kind == LinkKind::wds) {
        OperationAreaPrompt prompt;
        if (c.profile)
            prompt.current =
                std::clamp(c.profile->get_int(kSection, kAreaKey, 0), 0, kOperationAreaCount - 1);
        const auto chosen = c.ask(prompt);
        // A cancelled prompt and an index outside 0..3 both end the command as cancelled.
        if (!chosen || *chosen < 0 || *chosen >= kOperationAreaCount) {
            report.outcome = c.cancelled();
            return result;
        }
        area = static_cast<std::uint8_t>(*chosen);
        if (c.profile) (void)c.profile->write_int(kSection, kAreaKey, *chosen);
    }
    result.network = network_name(first->mac);
    result.key = network_key(first->mac, draw_key_number());

    // Receiving resumes before the sends, while the pause object stays held until after them.
    c.workstation.resume_receiving();
    Outcome sent = Outcome::nothing;
    if (c.workstation.has_endpoint()) {
        PairingParams params{operation, *result.kind, true, result.network, result.key, area};
        // Each device's datagram is built from its own copy and its partner's, with params.first
        // telling which end it is. A failed send marks that device not_sent without stopping the
        // other.
        for (int i = 0; i < 2; ++i) {
            params.first = i == 0;
            const bool ok = c.workstation.send(build_pairing(copies[i], copies[1 - i], params));
            report.devices.push_back({i == 0 ? first : second, ok ? Outcome::done : Outcome::not_sent});
        }
        report.conclude();
        sent = report.outcome;
    }
    pause.release();
    // With no endpoint nothing is sent and the outcome stays nothing. Any outcome other than done,
    // and any unlink, ends without a closing text.
    report.outcome = sent;
    if (unlink || sent != Outcome::done) return result;
    switch (*result.kind) {
    case LinkKind::wds:
        c.op.message({linkora_text::wds_started, {result.network, result.key}});
        break;
    case LinkKind::ad_hoc:
        c.op.message({linkora_text::ad_hoc_started, {result.network, result.key}});
        break;
    case LinkKind::wps:
        c.op.message(linkora_text::wps_started);
        break;
    }
    return result;
}

} // namespace nw
