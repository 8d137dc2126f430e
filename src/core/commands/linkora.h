// "Linkora" and "Linkora-Un": two selected wireless devices are linked (two access points by WDS,
// two stations ad hoc, one of each by WPS) or a WDS pair is dissolved, with one pairing datagram
// to each. No answer is awaited.
#pragma once

#include "commands/command_context.h"
#include "tools/pairing.h"

#include <string>

namespace nw {

namespace linkora_text {
inline constexpr const char* two_devices =
    "This function requires exactly two selected devices. Please check your selection.";
inline constexpr const char* invalid_pair =
    "It is invalid for these two selected devices to apply this function. ";
inline constexpr const char* unlink_only = "The unclick function is just for the linked AW-AW pair.";
inline constexpr const char* ap_mode_question =
    "Before you start Linkora function, please make sure one device to be in regular AP mode!";
inline constexpr const char* wds_started =
    "This function will make wireless devices to change the operation mode to be connected via WDS settings. "
    "\r\nNew SSID will be %s.\r\nKey will be %s.\r\nPlease wait for devices to connect...";
inline constexpr const char* ad_hoc_started =
    "This function will make wireless devices to change the operation mode to be connected via Ad hoc "
    "settings. "
    "\r\nNew SSID will be %s.\r\nKey will be %s.\r\nPlease wait for devices to connect...";
inline constexpr const char* wps_started = "This function will enable WPS mode of AP!";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {two_devices, invalid_pair,   unlink_only, ap_mode_question,
                                      wds_started, ad_hoc_started, wps_started};
} // namespace linkora_text

// The operation areas, in the order the setting's index counts them.
inline constexpr const char* kOperationAreas[] = {"TW (NCC)", "US (FCC)", "EU (ETSI)", "CN (CCC)"};
inline constexpr int kOperationAreaCount = 4;

// "WiFi Regulartory Domain": the answer is the chosen area's index.
struct OperationAreaPrompt {
    using Answer = int;
    static constexpr const char* kTitle = "WiFi Regulartory Domain";
    int current = 0; // the stored OPERATIONAREA
};

// What a Linkora command made and sent, for the front ends to show.
struct LinkoraResult {
    Report report;
    std::optional<LinkKind> kind;
    std::string network;
    std::string key;
};

// Linkora (link) or Linkora-Un (unlink) on the two selected devices: the checks and question, the
// credentials of devices that are not logged in (the Authorize form), the operation area for WDS
// (user setting "Linkora"/OPERATIONAREA), then one datagram to each device and the closing text.
LinkoraResult linkora(CommandContext& c, PairingOperation operation);

} // namespace nw
