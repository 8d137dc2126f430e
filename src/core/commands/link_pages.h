// The link mode pages of a serial port: TCP server, TCP client and UDP, each in the short form the
// most devices use and in the extended ("Tarvik") form of the Lu family, and the UDP page of the
// models that send UDP over two LAN ports. Each page shows one of the COM page's mode copies, checks
// what the operator typed and writes it into that copy. The pages' controls are held here as plain
// values (texts as typed, boxes as checked), so the desktop dialogs, the command line and the tests
// share one set of rules and messages.
#pragma once

#include "commands/operator.h"
#include "config/port_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

namespace link_text {
inline constexpr const char* first_octet = "The first value of IP/Gateway must be between 1 to 223.";
inline constexpr const char* port_from_1 = "The port number must be between 1 to 65535.";
inline constexpr const char* port_from_0 = "The port number must be between 0 to 65535.";
inline constexpr const char* zero_address = "The IP address can not be 0.0.0.0.";
inline constexpr const char* same_prefix = "The 1-st 3 values of the to-IP and from-IP must be the same.";
inline constexpr const char* to_below_from = "The to-IP must be equal or bigger than the from-IP.";
inline constexpr const char* first_group = "The 1-st set of UDP destination can not be disabled.";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {first_octet, port_from_1, port_from_0, zero_address,
                                      same_prefix, to_below_from, first_group};
} // namespace link_text

// Link modes as PortSettings holds them.
namespace link_mode {
constexpr std::uint8_t tcp_server = 1;
constexpr std::uint8_t tcp_client = 2;
constexpr std::uint8_t udp = 3;
constexpr std::uint8_t udp_two_lan = 4;
} // namespace link_mode

// The extended link data in `ext`, as it travels (little-endian numbers, addresses in network order).
namespace ext_layout {
constexpr std::size_t server_size = 11; // local port, filter flag, filter address, connection limit
constexpr std::size_t client_size = 13; // address, port, second enabled, second address, second port
constexpr std::size_t group_size = 11;  // enabled, destination port, first address, last address
constexpr std::size_t two_lan_size = 26; // group count, then per LAN: first, last, destination port, local port
constexpr std::size_t udp_size(int groups) { return 2 + group_size * static_cast<std::size_t>(groups); }
// At most this many groups fit in `ext`.
constexpr int max_groups = static_cast<int>((sizeof(PortSettings::ext) - 2) / group_size);
} // namespace ext_layout

std::uint16_t ext_u16(const PortSettings& s, std::size_t at);
void set_ext_u16(PortSettings& s, std::size_t at, std::uint16_t value);
std::uint32_t ext_u32(const PortSettings& s, std::size_t at);
void set_ext_u32(PortSettings& s, std::size_t at, std::uint32_t value);
Ipv4 ext_ip(const PortSettings& s, std::size_t at);
void set_ext_ip(PortSettings& s, std::size_t at, Ipv4 ip);
// The local port of extended TCP server and UDP data: the first two bytes.
inline std::uint16_t ext_local_port(const PortSettings& s) { return ext_u16(s, 0); }

// A number typed into a port edit: digits only (blank is 0); nothing for anything else or a
// number too large to be a port.
std::optional<std::uint32_t> typed_number(std::string_view text);
// An address control's text: blank is 0.0.0.0; nothing for a text that is not an address.
std::optional<Ipv4> typed_address(std::string_view text);
// What an address control shows for an address: blank for 0.0.0.0 is not used; always dotted.
std::string address_text(Ipv4 ip);

// The control a rejected input puts the focus on.
enum class LinkField {
    none,
    local_port,
    filter_address,
    destination,
    destination_port,
    destination2,
    destination2_port,
    group_port,
    group_from,
    group_to,
    lan1_from,
    lan1_to,
    lan1_port,
    lan2_from,
    lan2_to,
    lan2_port,
};
struct LinkProblem {
    OperatorText text;
    LinkField field = LinkField::none;
};
inline const OperatorText& problem_text(const LinkProblem& p) { return p.text; }

// "TCP server mode": CTCPServerModeDlg, and with `extended` CTCPServerTarvikDlg.
struct TcpServerControls {
    std::string local_port;
    bool filter = false;
    std::string filter_address; // usable only with the filter
    bool virtual_com = false;
    int connection_limit = 0; // extended: the item chosen, "1" … "4" as 0 … 3
};
// Fills the controls from the copy. The extended page, shown for the first time, also sets the
// copy's link_port to the local port (`first_time`).
TcpServerControls show_tcp_server(PortSettings& copy, bool extended, bool first_time = false);
// Checks the controls and writes them into the copy (link mode 1; extended: ext and ext_len 11).
// Nothing is written when a check fails.
std::optional<LinkProblem> take_tcp_server(const TcpServerControls& c, PortSettings& copy, bool extended);

// "TCP client mode": CTCPClientModeDlg, and with `extended` CTCPClientTarvikDlg.
struct TcpClientControls {
    std::string destination;
    std::string destination_port;
    bool second = false; // extended: "Enable destination 2:"
    std::string destination2;
    std::string destination2_port;
    bool virtual_com = false;
};
TcpClientControls show_tcp_client(const PortSettings& copy, bool extended);
std::optional<LinkProblem> take_tcp_client(const TcpClientControls& c, PortSettings& copy, bool extended);

// "UDP mode" in the short form: CUDPModeDlg.
struct UdpControls {
    std::string local_port;
    std::string destination;
    std::string destination_port;
};
UdpControls show_udp(const PortSettings& copy);
std::optional<LinkProblem> take_udp(const UdpControls& c, PortSettings& copy);

// One destination group as CUDPModeTarvikDlg shows it.
struct UdpGroupControls {
    bool enabled = false;
    std::string port;
    std::string from;
    std::string to;
};
// "UDP mode" of the Lu family: CUDPModeTarvikDlg. It works on a private copy of the local port and
// the N groups and remembers which group its list shows.
struct UdpTarvikControls {
    int groups = 8;                 // N: the model's number of destination groups
    std::vector<std::uint8_t> data; // the private copy: 2 + 11 × N bytes
    int shown = 0;                  // the group the list shows, from 0
    std::string local_port;
    UdpGroupControls group;         // the shown group's controls
};
UdpTarvikControls show_udp_tarvik(const PortSettings& copy, int groups);
// "Enable" clicked: the flag of the shown group follows; clearing it on group 1 is refused (the box
// is checked again).
std::optional<LinkProblem> udp_tarvik_enable(UdpTarvikControls& c, bool checked);
// Another group chosen in the list: the shown one is saved and checked first; on an error the list
// stays where it was.
std::optional<LinkProblem> udp_tarvik_choose(UdpTarvikControls& c, int group);
// Checks the local port and the shown group, then copies the local port and all N groups into the
// copy's ext (link mode 3). The COM page sets ext_len.
std::optional<LinkProblem> take_udp_tarvik(UdpTarvikControls& c, PortSettings& copy);

// "UDP Mode" over two LAN ports: CUDPModeUpdateDlg.
struct UdpLanControls {
    std::string from, to, destination_port, local_port;
};
struct UdpTwoLanControls {
    UdpLanControls lan[2];
};
// Filled only when the copy is in mode 4; otherwise empty.
UdpTwoLanControls show_udp_two_lan(const PortSettings& copy);
// Writes the group count 2 and both LANs into ext (26 bytes). The COM page sets link mode 4.
std::optional<LinkProblem> take_udp_two_lan(const UdpTwoLanControls& c, PortSettings& copy);

// Whether a model sends UDP over two LAN ports: "Brannoc", "Dravnel" or "Brenmoor" whose AP
// information holds "ver" and a version at or above "1.42" (compared as text, without regard to
// case), or any model whose name holds "Velmar".
bool two_lan_udp_capable(std::string_view model, std::string_view ap_info);

} // namespace nw
