// The two blocks the configuration protocol fills: the settings of one serial port and the
// device-wide identity. Plain fixed-size structures, zero-filled when created, so that they copy,
// compare and go into settings files field by field.
#pragma once

#include "common/address.h"

#include <cstdint>

namespace nw {

struct PortSettings {
    std::uint8_t type = 0;      // interface: 1 RS232, 2 RS485, 3 RS422 (others kept as reported)
    std::uint8_t type_caps = 0; // capability bits; bits 0 and 2 decide whether a type is sent
    std::uint32_t baud = 0;
    std::uint8_t data_bits = 0;     // as sent and reported: 7, 8, 9 (five bits), 10 (six bits)
    std::uint8_t stop_bits = 0;     // 1 or 2
    std::uint8_t parity = 0;        // 1 none, 2 odd, 3 even, 4 mark, 5 space
    std::uint8_t lan_port = 0;      // two-LAN models: 1 or 2; 0 not reported
    std::uint8_t sn_delim_kind = 0; // old style, serial to network: 1 timer, 2 one char, 3 two, 4 off
    std::uint16_t sn_delim_value = 0;
    std::uint8_t ns_delim_kind = 0; // old style, network to serial
    std::uint16_t ns_delim_value = 0;
    std::uint8_t new_delimiter = 0; // 1: the blocks below are in use and the old style is zero
    // Delimiter block, serial to network. Flags: 0x1 timer, 0x2 characters, 0x4 maximum bytes.
    std::uint16_t sn_flags = 0;
    std::uint16_t sn_timer = 0; // bit 15 automatic, bits 0..14 milliseconds
    std::uint8_t sn_len = 0;
    std::uint8_t sn_char1 = 0;
    std::uint8_t sn_char2 = 0;
    std::uint8_t sn_spare = 0;
    std::uint16_t sn_max_bytes = 0;
    // Delimiter block, network to serial.
    std::uint16_t ns_flags = 0;
    std::uint16_t ns_timer = 0;
    std::uint8_t ns_len = 0;
    std::uint8_t ns_char1 = 0;
    std::uint8_t ns_char2 = 0;
    std::uint8_t ns_spare = 0;
    std::uint16_t ns_max_bytes = 0;
    std::uint8_t flow_control = 0;       // 1 none, 2 Xon/Xoff, 3 RTS/CTS
    std::uint8_t keep_serial_buffer = 0; // 1 enabled, 2 disabled
    std::uint8_t virtual_com = 0;        // 1 enabled, 2 disabled, 0 counts as 2
    std::uint16_t extra_word = 0;        // reported, kept, never sent
    char alias[8] = {};                  // at most 6 characters, zero-terminated
    std::uint8_t link_mode = 0;          // 1 TCP server, 2 TCP client, 3 UDP, 4 UDP over two LANs
    Ipv4 link_ip = 0;                    // short form: filter (mode 1) or destination (2, 3)
    std::uint16_t link_port = 0;         // short form: local (mode 1) or destination port (2, 3)
    std::uint8_t filter_ip = 0;          // short form, mode 1: only link_ip may connect
    std::uint16_t udp_local_port = 0;    // short form, mode 3
    std::uint8_t ext[256] = {};          // extended or two-LAN link data, as on the wire
    std::uint32_t ext_len = 0;           // 11, 13, 2 + 11 x groups, 26; 0 for the short form
};

struct DeviceInfo {
    char model[16] = {};
    Ipv4 ip = 0;
    Ipv4 netmask = 0;
    Ipv4 gateway = 0;
    char snmp_name[17] = {}; // at most 16 characters each
    char snmp_location[17] = {};
    char snmp_contact[17] = {};
    std::uint8_t ports = 0;
};

} // namespace nw
