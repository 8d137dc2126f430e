#include "commands/texts.h"

#include "commands/command_context.h"
#include "commands/device_actions.h"
#include "commands/launchers.h"
#include "commands/linkora.h"
#include "commands/login_commands.h"
#include "commands/network_settings.h"
#include "commands/port_summary.h"
#include "commands/snmp.h"
#include "commands/udp_requests.h"
#include "tools/reachability.h"

#include <iterator>

namespace nw {

std::vector<const char*> core_texts() {
    std::vector<const char*> texts;
    const auto add = [&](const auto& family) { texts.insert(texts.end(), std::begin(family), std::end(family)); };
    add(security_text::all);
    add(channel_text::all);
    add(udp_text::all);
    add(network_text::all);
    add(erase_text::all);
    add(snmp_text::all);
    add(summary_text::all);
    add(launch_text::all);
    add(reach_text::all);
    add(linkora_text::all);
    texts.push_back(CommandContext::kFormUnavailable);
    texts.push_back(CommandContext::kSharedAddress);
    texts.push_back(CommandContext::kMakingReachable);
    return texts;
}

} // namespace nw
