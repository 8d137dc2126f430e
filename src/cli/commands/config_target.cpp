/*
 * Prepares the shared state for single-device configuration commands: runs discovery, moves its
 * catalog into the context, copies the first target with the command-line password, and resolves
 * the configuration type, probing first when the device reports protocol level 0.
 */
#include "config_target.h"

#include "common/fixed_text.h"
#include "config/config_types.h"

namespace nw::cli {

std::unique_ptr<ConfigTarget> prepare_config_target(const DeviceOptions& o, std::istream& in,
                                                    std::ostream& err, int& exit_code) {
    auto target = std::make_unique<ConfigTarget>();
    if (const auto code = prepare_devices(o, in, err, target->prepared)) {
        exit_code = *code;
        return nullptr;
    }
    // Moved out, so `prepared.catalog` must not be read after this.
    target->context.catalog = std::move(target->prepared.catalog);
    // A copy, so setting the password below leaves the lookup's own record unchanged.
    target->device = *target->prepared.lookup.targets().front();
    put_bounded_text(target->device.password, sizeof target->device.password,
                     target->prepared.credentials.password);
    // `probed` stays false when the level is nonzero or the probe returns anything but 1.
    if (target->device.protocol_level == 0) target->probed = probe_config_type(target->device) == 1;
    target->type = resolve_config_type(target->device, target->context.catalog);
    return target;
}

std::string model_and_ip(const DeviceRecord& d) {
    return bounded_text(d.model, sizeof d.model) + " " + format_ipv4(d.ip);
}

} // namespace nw::cli
