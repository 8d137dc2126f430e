/*
 * Checks SNMP texts against the byte limit, writes them to devices and runs the SNMP dialog
 * command. write_snmp_texts fills any text not given from a read of the device, then writes a
 * zeroed info block that carries only the three texts. snmp_settings reads the focused device off
 * the window thread and asks the operator. It checks the answer again, writes to the chosen
 * targets in one blocking run, and then reports each outcome in target order.
 */
#include "commands/snmp.h"

#include "commands/login_commands.h"
#include "common/fixed_text.h"
#include "config/config_types.h"

#include <cstring>

namespace nw {

// Checks name, location and contact in that order and returns the message of the first that fails.
// A text not given passes; one of 17 bytes fails, and so does one holding a NUL byte.
std::optional<OperatorText> check_snmp_texts(const SnmpTexts& t) {
    const struct {
        const std::optional<std::string>& value;
        const char* message;
    } checks[] = {{t.name, snmp_text::name_too_long},
                  {t.location, snmp_text::location_too_long},
                  {t.contact, snmp_text::contact_too_long}};
    for (const auto& c : checks)
        if (c.value && (c.value->size() > kSnmpTextMax || c.value->find('\0') != std::string::npos))
            return OperatorText(c.message);
    return std::nullopt;
}

SnmpWrite write_snmp_texts(const DeviceRecord& device, const SnmpTexts& t, const ConfigContext& context) {
    SnmpWrite w;
    DeviceInfo wanted{};
    // When any text is missing, the current block is read so the missing ones keep the device's
    // values. The three fields are copied whole, not as strings. If this read fails, read_failed
    // marks the read, not the write, as the failing step.
    if (!t.name || !t.location || !t.contact) {
        const auto current = get_snmp_texts(device, context, &w.report);
        if (!current) {
            w.read_failed = true;
            w.outcome = outcome_of(w.report);
            return w;
        }
        std::memcpy(wanted.snmp_name, current->snmp_name, sizeof wanted.snmp_name);
        std::memcpy(wanted.snmp_location, current->snmp_location, sizeof wanted.snmp_location);
        std::memcpy(wanted.snmp_contact, current->snmp_contact, sizeof wanted.snmp_contact);
        // Cleared so the report describes only the write that follows.
        w.report = {};
    }
    // A text not given leaves its field as read from the device, or zero when all three were given
    // and no read was made.
    const auto put = [](char* field, std::size_t size, const std::optional<std::string>& v) {
        if (v) put_bounded_text(field, size, *v);
    };
    put(wanted.snmp_name, sizeof wanted.snmp_name, t.name);
    put(wanted.snmp_location, sizeof wanted.snmp_location, t.location);
    put(wanted.snmp_contact, sizeof wanted.snmp_contact, t.contact);
    if (set_snmp_texts(device, wanted, false, context, &w.report)) {
        w.outcome = Outcome::done;
        return w;
    }
    // Connected, accepted and answered, yet not echoing what was sent: the device did not take it.
    w.outcome = (!w.report.connected || !w.report.sent || w.report.refused()) ? outcome_of(w.report) : Outcome::refused;
    return w;
}

std::optional<SnmpProblem> SnmpPrompt::check(const SnmpAnswer& a) const {
    // With the device unreadable nothing is checked, matching the command, which then writes
    // nothing.
    if (!readable) return std::nullopt;
    const struct {
        const std::string& value;
        SnmpField field;
        const char* message;
    } checks[] = {{a.name, SnmpField::name, snmp_text::name_too_long},
                  {a.location, SnmpField::location, snmp_text::location_too_long},
                  {a.contact, SnmpField::contact, snmp_text::contact_too_long}};
    for (const auto& c : checks)
        if (c.value.size() > kSnmpTextMax || c.value.find('\0') != std::string::npos)
            return SnmpProblem{OperatorText(c.message), c.field};
    return std::nullopt;
}

bool can_configure_snmp(const DeviceSelection& s, const ModelCatalog& catalog) {
    return s.first != nullptr && s.first->logged_in && !is_zema_family(resolve_config_type(*s.first, catalog));
}

Report snmp_settings(CommandContext& c) {
    Report report;
    c.workstation.hide_tip();
    const DeviceSelection& s = c.selection;
    if (!can_configure_snmp(s, c.exchange.catalog)) return report;
    DiscoveryPause pause(c.workstation);
    DeviceRecord& first = *s.first;
    // A refused focused device ends the command before any read and is reported as skipped.
    if (c.refuse_shared_address(first)) {
        report.devices.push_back({&first, Outcome::skipped});
        report.conclude();
        return report;
    }

    // The texts as the device holds them, read off the window thread.
    ExchangeReport read;
    std::optional<DeviceInfo> current;
    // The worker reads a copy, not the record in the list, while the window thread waits.
    const DeviceRecord copy = first;
    c.op.run_blocking(snmp_text::reading,
                      [&](const std::atomic<bool>&) { current = get_snmp_texts(copy, c.exchange, &read); });
    // A failed read still opens the dialog, empty and with readable false. Only a connection
    // failure gets its own message here.
    if (!current)
        if (const auto failure = connect_failure_text(read.connect_failure)) c.op.message(*failure, MessageKind::error);

    SnmpPrompt prompt;
    prompt.model = bounded_text(first.model, sizeof first.model);
    prompt.ip = format_ipv4(first.ip);
    prompt.selected_count = static_cast<int>(s.selected.size());
    prompt.readable = current.has_value();
    if (current) {
        prompt.initial.name = bounded_text(current->snmp_name, sizeof current->snmp_name);
        prompt.initial.location = bounded_text(current->snmp_location, sizeof current->snmp_location);
        prompt.initial.contact = bounded_text(current->snmp_contact, sizeof current->snmp_contact);
    }
    const auto answer = c.ask(prompt);
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }
    // The answer is checked again after the dialog; a refused answer ends as invalid with nothing
    // written.
    if (current && prompt.check(*answer)) { // a form that let a refused answer through
        report.outcome = Outcome::invalid;
        return report;
    }

    // Who is written: the first device, or every selected logged-in one in list order.
    std::vector<DeviceRecord*> targets;
    // With apply_to_all but one selected device, only first is written. In the walk, first is
    // taken at its list position without a second shared-address check.
    if (!answer->apply_to_all || s.selected.size() <= 1) {
        targets.push_back(&first);
    } else {
        for (DeviceRecord* r : s.selected) {
            if (!r->logged_in) continue; // not part of the walk: no message, no outcome
            if (r != &first && c.refuse_shared_address(*r)) {
                report.devices.push_back({r, Outcome::skipped});
                continue;
            }
            targets.push_back(r);
        }
    }

    // Every outcome starts as the read's outcome, so when the read failed and nothing is written,
    // each target reports that failure.
    std::vector<Outcome> outcomes(targets.size(), outcome_of(read));
    std::vector<ConnectFailure> failures(targets.size());
    if (current) {
        // Only the three texts travel; the other fields of the block stay zero.
        DeviceInfo wanted{};
        put_bounded_text(wanted.snmp_name, sizeof wanted.snmp_name, answer->name);
        put_bounded_text(wanted.snmp_location, sizeof wanted.snmp_location, answer->location);
        put_bounded_text(wanted.snmp_contact, sizeof wanted.snmp_contact, answer->contact);
        std::vector<DeviceRecord> copies;
        for (const DeviceRecord* r : targets) copies.push_back(*r);
        c.op.run_blocking(snmp_text::writing, [&](const std::atomic<bool>& cancel) {
            for (std::size_t i = 0; i < copies.size(); ++i) {
                // After a cancel, every remaining device is marked cancelled instead of keeping
                // the read's outcome.
                if (cancel) {
                    outcomes[i] = Outcome::cancelled;
                    continue;
                }
                // The share of devices started: with 4 copies it reports 0, 25, 50 and 75.
                c.op.progress(static_cast<int>(100 * i / copies.size()), {});
                ExchangeReport r;
                if (set_snmp_texts(copies[i], wanted, false, c.exchange, &r)) {
                    outcomes[i] = Outcome::done;
                    continue;
                }
                failures[i] = r.connect_failure;
                // Connected, accepted and answered, yet not echoing what was sent: not taken.
                outcomes[i] = (!r.connected || !r.sent || r.refused()) ? outcome_of(r) : Outcome::refused;
            }
        });
    }
    // Messages come after the run, in target order. Devices skipped for a shared address get no
    // set_failed message here, and set_ok appears only when no target failed.
    bool failed = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (outcomes[i] != Outcome::done) {
            failed = true;
            if (const auto failure = connect_failure_text(failures[i])) c.op.message(*failure, MessageKind::error);
            c.op.message(OperatorText(snmp_text::set_failed, device_text_args(*targets[i])), MessageKind::error);
        }
        report.devices.push_back({targets[i], outcomes[i]});
    }
    if (!failed) c.op.message(snmp_text::set_ok);
    report.conclude();
    return report;
}

} // namespace nw
