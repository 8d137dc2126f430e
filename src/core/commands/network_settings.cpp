/*
 * Checks and applies the Network Setting dialog's form and sends the change for one device.
 * network_settings pauses discovery and calls edit_and_send. That fills the prompt from the record
 * through network_form_of, checks the answer again with check_network_form and writes the values
 * into a copy with apply_network_values. It then adds the credentials, probes a new static address
 * and sends a request built from the copy. The record itself only gets its missed_cycles set.
 * Password bytes are zeroed in each scratch copy once they have been used.
 */
#include "commands/network_settings.h"

#include "common/fixed_text.h"
#include "discovery/device_table.h"

#include <cstring>

namespace nw {

namespace {

// A blank field reads as 0.0.0.0, as an empty address field does.
std::optional<Ipv4> read_address(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return Ipv4{0};
    const auto last = text.find_last_not_of(" \t");
    return parse_ipv4(std::string_view(text).substr(first, last - first + 1));
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

NetworkFormProblem problem(const char* text, NetworkField field) { return {OperatorText(text), field}; }

} // namespace

bool is_two_address_model(const DeviceRecord& r) { return bounded_text(r.model, sizeof r.model) == kTwoAddressModel; }

NetworkCheck check_network_form(const NetworkForm& form, bool two_address) {
    NetworkCheck c;
    // Bytes, not letters: the request's field holds 16 bytes, and a longer name would reach the
    // device cut short.
    if (form.host_name.size() > kHostNameMax) {
        c.problem = problem(network_text::name_too_long, NetworkField::host_name);
        return c;
    }
    NetworkValues& v = c.values;
    v.host_name = form.host_name;
    v.dhcp = form.dhcp;
    if (form.dhcp) return c; // 0.0.0.0 for address, mask and gateway

    // Pairs each text field with its output. The first field that fails to parse returns a problem
    // naming that field, and the fields after it are not read.
    const std::pair<const std::string*, NetworkField> fields[] = {
        {&form.ip, NetworkField::ip}, {&form.netmask, NetworkField::netmask}, {&form.gateway, NetworkField::gateway}};
    Ipv4* const outputs[] = {&v.ip, &v.netmask, &v.gateway};
    for (int i = 0; i < 3; ++i) {
        const auto address = read_address(*fields[i].first);
        if (!address) {
            c.problem = problem(network_text::invalid_address, fields[i].second);
            return c;
        }
        *outputs[i] = *address;
    }
    const auto first = ipv4_octets(v.ip)[0];
    if (first < 1 || first > 223) {
        c.problem = problem(network_text::first_byte, NetworkField::ip);
        return c;
    }
    const std::uint32_t host_mask = ~ipv4_host(v.netmask);
    const std::uint32_t host = ipv4_host(v.ip) & host_mask;
    if (host == 0) {
        c.problem = problem(network_text::network_address, NetworkField::ip);
        return c;
    }
    if (host == host_mask) {
        c.problem = problem(network_text::broadcast_address, NetworkField::ip);
        return c;
    }
    if (two_address) {
        // Set even when the second field is blank, so that applying the values clears the further
        // addresses.
        v.sets_extra = true;
        if (!blank(form.ip2)) {
            const auto ip2 = read_address(form.ip2);
            if (!ip2) {
                c.problem = problem(network_text::invalid_address, NetworkField::ip2);
                return c;
            }
            v.ip2 = *ip2;
        }
    }
    return c;
}

NetworkForm network_form_of(const DeviceRecord& r) {
    NetworkForm f;
    f.ip = format_ipv4(r.ip);
    f.netmask = format_ipv4(r.netmask);
    f.gateway = format_ipv4(r.gateway);
    f.dhcp = r.dhcp != 0;
    f.host_name = bounded_text(r.host_name, sizeof r.host_name);
    // The second field is filled only when the record holds more than one address; otherwise it
    // starts blank.
    if (is_two_address_model(r) && r.ip_count > 1) f.ip2 = format_ipv4(r.extra_ips[0]);
    return f;
}

void apply_network_values(DeviceRecord& copy, const NetworkValues& v) {
    // With DHCP the copy carries 0 for address, mask and gateway, whatever the form held.
    copy.ip = v.dhcp ? 0 : v.ip;
    copy.netmask = v.dhcp ? 0 : v.netmask;
    copy.gateway = v.dhcp ? 0 : v.gateway;
    put_bounded_text(copy.host_name, sizeof copy.host_name, v.host_name);
    // The two-address form gives a count of 2 with a second address and 0 without one. Other
    // models keep their count and further addresses as they are.
    if (v.sets_extra) {
        if (v.ip2) {
            copy.extra_ips[0] = *v.ip2;
            copy.ip_count = 2;
        } else {
            copy.ip_count = 0;
        }
    }
}

AddressProbe icmp_address_probe() {
    return [](Ipv4 ip, const std::atomic<bool>& cancel) { return icmp_echo(ip, EchoOptions{}, &cancel); };
}

int probe_address_in_use(Ipv4 ip, Operator& op, const AddressProbe& probe) {
    EchoResult result = EchoResult::silent;
    std::vector<std::string> octets;
    for (std::uint8_t o : ipv4_octets(ip)) octets.push_back(std::to_string(o));
    // The probe runs under run_blocking so the operator can cancel it. result stays silent unless
    // the probe sets it.
    op.run_blocking(OperatorText(network_text::probing, octets),
                    [&](const std::atomic<bool>& cancel) { result = probe(ip, cancel); });
    switch (result) {
    case EchoResult::cancelled:
        return 1;
    case EchoResult::answered:
        // An answered echo asks the operator: Yes continues (0), No stops (1).
        return op.ask_yes_no(network_text::address_in_use) ? 0 : 1;
    case EchoResult::silent:
    case EchoResult::failed:
        break;
    }
    return 0;
}

std::optional<NetworkFormProblem> NetworkSettingsPrompt::check(const NetworkForm& form) const {
    return check_network_form(form, two_address).problem;
}

namespace {

// Steps 2 to 5 of the command, with discovery paused around them by the caller.
Outcome edit_and_send(CommandContext& c, const AddressProbe& probe, DeviceRecord& record) {
    // The edit works on a copy, so the record itself keeps its values if the command stops early
    // or the send fails.
    DeviceRecord copy = record;
    const bool two_address = is_two_address_model(copy);
    NetworkSettingsPrompt prompt;
    prompt.model = bounded_text(copy.model, sizeof copy.model);
    prompt.ip = format_ipv4(copy.ip);
    prompt.two_address = two_address;
    prompt.initial = network_form_of(copy);
    const auto form = c.ask(prompt);
    if (!form) return c.cancelled();
    const NetworkCheck checked = check_network_form(*form, two_address);
    if (checked.problem) return Outcome::invalid; // the dialog closes only on a form that passes
    apply_network_values(copy, checked.values);
    const bool dhcp = checked.values.dhcp;

    // The credentials: the device's stored ones when it is logged in, else asked for.
    DeviceRecord fresh = record;
    // fresh is a second copy. Its credentials, stored or just asked for, move into the request
    // copy, and then its password is wiped.
    if (!fresh.logged_in && !ask_authorize(c, fresh, 1)) return c.cancelled();
    std::memcpy(copy.user_name, fresh.user_name, sizeof copy.user_name);
    std::memcpy(copy.password, fresh.password, sizeof copy.password);
    std::memset(fresh.password, 0, sizeof fresh.password);

    // The probe asks whether another machine holds the new address; the device keeping its own
    // would answer it itself.
    const bool new_address = copy.ip != record.ip;
    // Only a static address that differs from the current one is probed. A 1 from the probe ends
    // the command as cancelled.
    if (!dhcp && new_address && probe_address_in_use(copy.ip, c.op, probe) == 1) return Outcome::cancelled;
    if (!c.workstation.has_endpoint()) return Outcome::nothing;

    c.workstation.resume_receiving();
    const bool sent = c.workstation.send(build_network_set(copy, dhcp, c.workstation.requester()));
    // The password is wiped from the copy whether or not the send succeeded.
    std::memset(copy.password, 0, sizeof copy.password);
    if (!sent) return Outcome::not_sent;
    // The old entry goes at the next search cycle unless the device answers unchanged. Nothing
    // happens on this thread between the send and this line, so no reply can come between.
    record.missed_cycles = 3;
    return Outcome::done;
}

} // namespace

Report network_settings(CommandContext& c, const AddressProbe& probe) {
    Report report;
    c.workstation.hide_tip();
    DeviceRecord* record = c.selection.first;
    if (record == nullptr) return report;
    DiscoveryPause pause(c.workstation, true);
    const Outcome outcome = edit_and_send(c, probe, *record);
    // Discovery resumes before the messages, so searching goes on while the operator reads them.
    pause.release();
    if (outcome == Outcome::done) c.op.message(udp_text::restart_notice);
    if (outcome == Outcome::not_sent)
        c.op.message(OperatorText(udp_text::not_sent, device_text_args(*record)), MessageKind::error);
    // Only done and not_sent are reported for the device. Every other outcome becomes the report's
    // overall outcome.
    if (outcome == Outcome::done || outcome == Outcome::not_sent) report.devices.push_back({record, outcome});
    else report.outcome = outcome;
    report.conclude();
    return report;
}

} // namespace nw
