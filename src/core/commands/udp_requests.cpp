/*
 * Writes credentials into a device record and asks the operator for them through the command
 * context, using the login prompt's Authorize form. On OK the answer goes into the given copy
 * before it is returned; on cancel the copy is left unchanged.
 */
#include "commands/udp_requests.h"

#include "common/fixed_text.h"

namespace nw {

void set_credentials(DeviceRecord& r, std::string_view user_name, std::string_view password) {
    put_bounded_text(r.user_name, sizeof r.user_name, user_name);
    put_bounded_text(r.password, sizeof r.password, password);
}

std::optional<LoginAnswer> ask_authorize(CommandContext& c, DeviceRecord& copy, int selected_count) {
    LoginPrompt prompt;
    prompt.model = bounded_text(copy.model, sizeof copy.model);
    prompt.ip = format_ipv4(copy.ip);
    prompt.user_name = bounded_text(copy.user_name, sizeof copy.user_name);
    prompt.selected_count = selected_count;
    prompt.authorize = true;
    auto answer = c.ask(prompt);
    if (answer) set_credentials(copy, answer->user_name, answer->password);
    return answer;
}

} // namespace nw
