/*
 * Gathers every operator-facing text of the core commands into one list. Each family's `all` array
 * is appended whole, and texts that belong to no family are pushed one at a time in between.
 */
#include "commands/texts.h"

#include "commands/command_context.h"
#include "commands/device_actions.h"
#include "commands/firmware.h"
#include "commands/launchers.h"
#include "commands/linkora.h"
#include "commands/login_commands.h"
#include "commands/advanced_delimiter.h"
#include "commands/link_pages.h"
#include "commands/network_settings.h"
#include "commands/parameter.h"
#include "commands/port_summary.h"
#include "commands/port_sheet.h"
#include "commands/settings_file.h"
#include "commands/snmp.h"
#include "commands/udp_requests.h"
#include "platform/login_passwords.h"
#include "tools/reachability.h"

#include <iterator>

namespace nw {

std::vector<const char*> core_texts() {
    std::vector<const char*> texts;
    // std::begin and std::end take each array's length from its type, so a text added to a
    // family's `all` is picked up here with no change.
    const auto add = [&](const auto& family) { texts.insert(texts.end(), std::begin(family), std::end(family)); };
    add(security_text::all);
    add(channel_text::all);
    add(udp_text::all);
    add(network_text::all);
    add(erase_text::all);
    add(snmp_text::all);
    add(summary_text::all);
    add(port_text::all);
    add(link_text::all);
    // Standalone texts have no family array; a new one must be pushed here by hand, or it is
    // missing from the list.
    texts.push_back(kIntegerRangeText);
    texts.push_back(kIntegerText);
    texts.push_back(settings_text::connection_up);
    add(firmware_text::all);
    add(transfer_text::all);
    add(parameter_text::all);
    add(fixup_text::all);
    texts.push_back(ParameterFilePrompt::kTitle);
    texts.push_back(CommandContext::kFormUnavailable);
    texts.push_back(CommandContext::kSharedAddress);
    texts.push_back(LoginPasswords::kFallbackNotice);
    add(launch_text::all);
    add(reach_text::all);
    add(linkora_text::all);
    texts.push_back(CommandContext::kMakingReachable);
    // Nothing is removed: a pointer listed in two families appears twice.
    return texts;
}

} // namespace nw
