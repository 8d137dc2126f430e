// What the one-datagram device commands (network settings, locate, reboot, erase) share: their
// common texts and the credentials they put into a request.
#pragma once

#include "commands/command_context.h"
#include "commands/login_commands.h"

#include <optional>
#include <string_view>

namespace nw {

namespace udp_text {
inline constexpr const char* restart_notice =
    "For some models, the devices will restart to make the configurations work. Please wait a moment !!!\r\n"
    "If the configurations were not changed, it may be something wrong in user name, password or IP "
    "configuration. Please check these again !";
// A request that did not leave the workstation is not reported as done.
inline constexpr const char* not_sent = "The request could not be sent to the device (%s, %d.%d.%d.%d).";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {restart_notice, not_sent};
} // namespace udp_text

// The login dialog in its Authorize form for a record copy; on OK the user name and password go
// into the copy. Nothing when the operator cancels.
std::optional<LoginAnswer> ask_authorize(CommandContext& c, DeviceRecord& copy, int selected_count);
// Sets a record's user name and password (NUL-padded, cut to their buffers).
void set_credentials(DeviceRecord& record, std::string_view user_name, std::string_view password);

} // namespace nw
