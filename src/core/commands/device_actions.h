// "&Locate", "&Reboot" and "&Erase...": one datagram each to the limited broadcast address, naming
// the device by MAC. None waits for a reply; reboot and erase mark the device's entry to go at the
// next search cycle unless it answers unchanged.
#pragma once

#include "commands/command_context.h"
#include "commands/udp_requests.h"

#include <cstdint>

namespace nw {

namespace erase_text {
inline constexpr const char* specific_models =
    "This function is only available for some specific models. Please make sure what you are doing.";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {specific_models};
} // namespace erase_text

// "Erase Confirming": the answer is true for "&Continue"; "&Quit" cancels.
struct EraseConfirmPrompt {
    using Answer = bool;
    static constexpr const char* kTitle = "Erase Confirming";
};
// "Erasing Flash": modal until its progress has run through (about 30 seconds) and the operator
// closed it; the answer only says it was closed.
struct ErasingFlashPrompt {
    using Answer = bool;
    static constexpr const char* kTitle = "Erasing Flash";
};

// The "Erasing Flash" window: a step every 300 ms, 100 steps, so about 30 seconds.
constexpr int kEraseSteps = 100;
constexpr std::uint32_t kEraseStepMs = 300;

// Builds and sends one OP_LOCATE for a record (the tick handler repeats it for located devices).
bool send_locate(Workstation& workstation, const DeviceRecord& record);

enum class LocateOutcome { nothing, started, started_not_sent, stopped };
// The locate toggle on the first record: on sends one request, stamps `locate_tick` and shows
// "< "; off forgets the stamp and removes "< ", sending nothing.
LocateOutcome toggle_locate(CommandContext& c);

// The reboot command: credentials are always asked for (the Authorize form), for the first record;
// with "Apply for all selected devices" every other selected record follows in list order, a
// logged-in one with its own stored credentials, the others with the ones just entered. The walk
// goes on past a request that does not go out, and every such device is reported (not_sent).
Report reboot(CommandContext& c);

// Sends one OP_REBOOT for a record copy, asking for credentials first (the Authorize form, as for a
// single device) when the copy is not logged in. Pauses discovery around itself.
Outcome send_reboot(CommandContext& c, DeviceRecord& copy);

// The erase command: the warning, "Erase Confirming", credentials when not logged in, the request,
// then "Erasing Flash".
Report erase(CommandContext& c);

} // namespace nw
