// Requests and replies of the configuration protocol: builders that write records into a caller's
// buffer, and parsers that take one received block at a time. Plain functions over bytes and the
// two setting blocks; no state of their own.
//
// Builders return the number of bytes written, or 0 when the buffer is too small (nothing usable is
// written then). Every builder that takes a password starts with the login record carrying it.
//
// Parsers take one received block, the operation's "seen" mask (kept by the caller across blocks)
// and the structure to fill. Each reply found sets its bit and fills its field. A reply counts only
// where its framing stands: the byte before the reply code is 44 and IAC SE follows the payload at
// the place that payload's length puts it. Fields whose bit is already set are not looked for
// again, so a second copy of a reply changes nothing. The parsers never read outside the block.
#pragma once

#include "config/port_settings.h"
#include "config/record_framing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nw {

// Bits of the seen mask.
namespace seen {
constexpr std::uint32_t status = 0x1;
constexpr std::uint32_t baud = 0x2;
constexpr std::uint32_t data_size = 0x4;
constexpr std::uint32_t stop_size = 0x8;
constexpr std::uint32_t parity = 0x10;
constexpr std::uint32_t type = 0x20;
constexpr std::uint32_t type_caps = 0x40;
constexpr std::uint32_t link = 0x80;
constexpr std::uint32_t extra_word = 0x100;
constexpr std::uint32_t virtual_com = 0x200;
constexpr std::uint32_t sn_delimiter = 0x400; // 198 or 177
constexpr std::uint32_t keep_buffer = 0x800;
constexpr std::uint32_t flow_control = 0x1000;
constexpr std::uint32_t snmp_name = 0x2000;
constexpr std::uint32_t snmp_location = 0x4000;
constexpr std::uint32_t snmp_contact = 0x8000;
constexpr std::uint32_t ip = 0x10000;
constexpr std::uint32_t gateway = 0x20000;
constexpr std::uint32_t netmask = 0x40000;
constexpr std::uint32_t alias = 0x80000;
constexpr std::uint32_t lan_port = 0x100000;
constexpr std::uint32_t ns_delimiter = 0x200000; // 197 or 176
// Not a reply: a link record that the next record follows at a length no layout of its mode has.
// Its fields cannot be told apart, so nothing read alongside it may be written back.
constexpr std::uint32_t malformed = 0x80000000;
} // namespace seen

// Status letters of the login reply, and 'U' for "no status seen".
constexpr std::uint8_t kStatusAccepted = 'S';
constexpr std::uint8_t kStatusRefused = 'F';
constexpr std::uint8_t kStatusUnknown = 'U';

// Login record only.
std::size_t build_login(std::string_view password, std::uint8_t* buffer, std::size_t size);
// Login with the old password, then the new one as text item 9.
std::size_t build_change_password(std::string_view old_password, std::string_view new_password,
                                  std::uint8_t* buffer, std::size_t size);
// Login, select the port (counted from 1), ask for every setting of it.
std::size_t build_get_port(std::string_view password, std::uint8_t port, std::uint8_t* buffer,
                           std::size_t size);
// Login, select the port, ask for both new-style delimiter blocks (serial to network first).
std::size_t build_get_delimiters(std::string_view password, std::uint8_t port, std::uint8_t* buffer,
                                 std::size_t size);
// Login, then a link-mode record with the query mode 5, 6 or 7 and no data.
std::size_t build_get_link_data(std::string_view password, std::uint8_t mode, std::uint8_t* buffer,
                                std::size_t size);
// Login, select the port, then (type only when `send_type`) type, alias, baud, data size, parity,
// stop size, flow control, link mode, virtual COM, the serial-to-network delimiter (new or old
// style), for the Lu family the network-to-serial one too, the LAN port (only 1 or 2), keep buffer.
std::size_t build_set_port(std::string_view password, std::uint8_t port, const PortSettings& settings,
                           bool send_type, bool lu_family, std::uint8_t* buffer, std::size_t size);
// Select the port, link mode, virtual COM: for the second request of a connection, no login.
std::size_t build_set_link(std::uint8_t port, const PortSettings& settings, std::uint8_t* buffer,
                           std::size_t size);
std::size_t build_get_snmp(std::string_view password, std::uint8_t* buffer, std::size_t size);
std::size_t build_set_snmp(std::string_view password, const DeviceInfo& info, std::uint8_t* buffer,
                           std::size_t size);
// As build_set_snmp, then address, gateway, netmask and the record that makes the device take them.
std::size_t build_set_snmp_network(std::string_view password, const DeviceInfo& info, std::uint8_t* buffer,
                                   std::size_t size);
std::size_t build_get_info(std::string_view password, std::uint8_t* buffer, std::size_t size);

// The link-mode record alone (for tests and the link exchanges): the mode is sent in extended form
// when ext_len is 11, 13 or 20 and more.
std::size_t build_link_record(const PortSettings& settings, std::uint8_t* buffer, std::size_t size);

// The status letter of the first status reply in the block, or 'U' when it holds none.
std::uint8_t parse_login_status(const std::uint8_t* block, std::size_t length);

// Replies to build_get_port. Returns the status letter found in this block, or 'U'; while the
// status has not been seen, a block without it is not parsed any further.
std::uint8_t parse_port_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask,
                              PortSettings& out);
// Echoes of build_set_port. The interface type is taken only when it was sent; the delimiter
// replies looked for (new or old style) follow `out.new_delimiter`.
std::uint8_t parse_set_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask,
                             PortSettings& out, bool type_sent);
// Link mode and virtual COM replies.
void parse_link_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask, PortSettings& out);
// New-style delimiter blocks.
void parse_delimiter_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask,
                           PortSettings& out);
// Status and the three SNMP texts. Returns the status letter found in this block, or 'U'.
std::uint8_t parse_snmp_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask,
                              DeviceInfo& out);
// Status, SNMP texts, address, gateway and netmask.
std::uint8_t parse_info_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask,
                              DeviceInfo& out);
// Reply to build_change_password: 'S' when the device echoes the new password, 'F' when it echoes
// another one, else the status letter of this block ('U' without one). Sets the mask to 0x11 once
// the echo's reply code is found.
std::uint8_t parse_password_reply(const std::uint8_t* block, std::size_t length, std::uint32_t& mask,
                                  std::string_view new_password);

// The masks that complete the exchanges.
std::uint32_t expected_get_port_mask(bool lu_family, bool zema_family);
std::uint32_t expected_set_port_mask(bool lu_family, bool zema_family, bool type_sent);
constexpr std::uint32_t kExpectedLinkMask = seen::link | seen::virtual_com;
constexpr std::uint32_t kExpectedSnmpMask =
    seen::status | seen::snmp_name | seen::snmp_location | seen::snmp_contact;
constexpr std::uint32_t kExpectedInfoMask = kExpectedSnmpMask | seen::ip | seen::gateway | seen::netmask;
constexpr std::uint32_t kPasswordReplyMask = 0x11;

// Whether the replies read so far can be trusted (no malformed record among them).
constexpr bool mask_consistent(std::uint32_t mask) {
    return (mask & seen::malformed) == 0;
}

// Whether a reply block has every bit of `expected`. Devices may report more than an exchange
// asks for (a field the family does not use); the extra bits do not hold an exchange open.
constexpr bool mask_complete(std::uint32_t mask, std::uint32_t expected) {
    return (mask & expected) == expected;
}

} // namespace nw
