#include "commands/snmp.h"

#include "common/fixed_text.h"

#include <cstring>

namespace nw {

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
        w.report = {};
    }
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

} // namespace nw
