// "&Network...": a device's IP address, subnet mask, gateway, host name and DHCP use, changed with
// one OP_NETWORK_SET request to the limited broadcast address. No reply is awaited: the device
// shows up again in a later search under its new identity, and its old entry is marked to go at
// the next search cycle.
#pragma once

#include "commands/command_context.h"
#include "commands/udp_requests.h"
#include "platform/icmp_echo.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace nw {

namespace network_text {
inline constexpr const char* caption = "Please set the appropriate IP settings for this device (%s, %d.%d.%d.%d).";
inline constexpr const char* name_too_long = "The characters of SNMP name is too long!";
inline constexpr const char* first_byte = "The first value of IP/Gateway must be between 1 to 223.";
inline constexpr const char* network_address = "The IP/Gateway cannot be a network address in the subnet network.";
inline constexpr const char* broadcast_address =
    "The IP/Gateway cannot be a broadcast address in the subnet network.";
// A text field can hold what an address field cannot.
inline constexpr const char* invalid_address = "The IP Address is invalid.";
inline constexpr const char* address_in_use =
    "The static IP address that was just configured is already in use on the network. Do you want to continue?";
inline constexpr const char* probing = "Checking whether %d.%d.%d.%d is in use...";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {caption, name_too_long, first_byte, network_address, broadcast_address, invalid_address, address_in_use, probing};
} // namespace network_text

// The host name field of the request holds 16 bytes.
constexpr std::size_t kHostNameMax = 16;

bool is_two_address_model(const DeviceRecord& record);

// The "Network Setting" dialog, and its form for the two-address model with "IP address 2:". The
// fields hold what the operator typed; a blank address field reads as 0.0.0.0.
struct NetworkForm {
    std::string ip;
    std::string netmask;
    std::string gateway;
    bool dhcp = false;
    std::string host_name;
    std::string ip2; // "IP address 2:", two-address form only; blank when none
};
enum class NetworkField { none, ip, netmask, gateway, host_name, ip2 };
struct NetworkFormProblem {
    OperatorText text;  // shown in a message box
    NetworkField field; // the field the dialog selects afterwards
};
inline const OperatorText& problem_text(const NetworkFormProblem& p) { return p.text; }

struct NetworkSettingsPrompt {
    using Answer = NetworkForm;
    static constexpr const char* kTitle = "Network Setting";
    std::string model;
    std::string ip; // the device's current address, dotted
    bool two_address = false;
    NetworkForm initial;
    // The dialog's OK rules (check_network_form): nothing when the dialog may close with the form;
    // otherwise the dialog shows the text, selects the field and stays open.
    std::optional<NetworkFormProblem> check(const NetworkForm& form) const;
};

// The values of a form that passed the dialog's rules.
struct NetworkValues {
    Ipv4 ip = 0;
    Ipv4 netmask = 0;
    Ipv4 gateway = 0;
    bool dhcp = false;
    std::string host_name;
    // The two-address form with DHCP clear decides the further addresses: the second address when
    // given, none otherwise.
    bool sets_extra = false;
    std::optional<Ipv4> ip2;
};

struct NetworkCheck {
    std::optional<NetworkFormProblem> problem;
    NetworkValues values; // meaningful without a problem
};

// The dialog's OK rules, in their order: the host name (at most 16 bytes), then with DHCP clear the
// address (first byte 1..223, host part neither all zeros nor all ones under the mask), then for
// the two-address form the second address. With DHCP the addresses are 0.0.0.0.
NetworkCheck check_network_form(const NetworkForm& form, bool two_address);

// The dialog's start values from a record.
NetworkForm network_form_of(const DeviceRecord& record);

// Writes accepted values into a record copy (address, mask, gateway, host name, and for the
// two-address form the address count and further addresses).
void apply_network_values(DeviceRecord& copy, const NetworkValues& values);

// Sends echo requests to an address; the probe of a new static address.
using AddressProbe = std::function<EchoResult(Ipv4 ip, const std::atomic<bool>& cancel)>;
// The real probe: 4 attempts of a second each.
AddressProbe icmp_address_probe();

// 1 when the command is to stop (the address answered and the operator said No, or the probe was
// cancelled), 0 to go on (no answer, the probe could not be made, or Yes).
int probe_address_in_use(Ipv4 ip, Operator& op, const AddressProbe& probe);

// The command, on the first (focused and selected) record: done when the request went out.
Report network_settings(CommandContext& c, const AddressProbe& probe);

} // namespace nw
