// The firmware protocols seen from a device: the TCP firmware protocol on 55952 (hex mode for
// "Normal" devices, binary mode with the magic check for the ZEMA family) and the Lu protocol on
// 55955 / 55950. Bytes go in as they arrive on a connection; replies come out. The image of the
// last completed transfer is kept per device for the tests to look at. No sockets here.
#pragma once

#include "fleet.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nw::sim {

enum class FirmwareProtocol { tcp_hex, tcp_binary, lu_normal, lu_special };

// What a device keeps of the firmware it was sent.
struct FirmwareLive {
    std::uint64_t connections = 0; // connections that sent anything
    std::uint64_t completed = 0;
    std::uint64_t cancelled = 0;  // cancel messages received
    std::uint64_t incomplete = 0; // connections that ended before their transfer did
    std::uint64_t rejected = 0;   // transfers answered with an abort (range or size mismatch)
    std::uint64_t magic_checks = 0;
    std::uint64_t blocks = 0;        // data blocks and pieces received
    std::string mode;                // of the last completed transfer: "hex", "binary", "lu"
    std::vector<std::uint8_t> image; // the last completed image (hex: from its lowest address)
    std::uint32_t image_start = 0;   // hex: the linear address of image[0]
    char lu_kind = 0;                // Lu_Special: 'l' AP image, 'r' kernel image
    std::string last_end;            // how the last transfer ended
};

// One firmware connection's state on the device side.
struct FirmwareConnection {
    FirmwareProtocol protocol = FirmwareProtocol::tcp_hex;
    std::vector<std::uint8_t> pending;
    bool counted = false;
    bool hello = false;
    bool logged_in = false;
    bool finished = false; // the end message was answered, or the transfer was cancelled
    std::uint64_t blocks = 0;
    // TCP hex mode: the data by linear address; binary mode and Lu: the bytes in order.
    std::map<std::uint32_t, std::vector<std::uint8_t>> hex_data;
    std::vector<std::uint8_t> bytes;
    // Lu.
    bool lu_header = false;
    std::uint32_t lu_size = 0;
    char lu_kind = 0;
    std::size_t lu_acked = 0;
};

struct FirmwareOutcome {
    std::vector<std::vector<std::uint8_t>> replies; // each sent after the device's acknowledgement delay
    bool close = false;                             // close after the replies (or at once without any)
    bool reset = false;                             // close at once, no replies
};

// The protocol a device serves on a firmware port; false when the port is not one of its own.
bool firmware_protocol_on(const SimDevice& device, std::uint16_t port, FirmwareProtocol& protocol);

FirmwareOutcome handle_firmware_bytes(const SimDevice& device, FirmwareLive& live, FirmwareConnection& c,
                                      const std::uint8_t* data, std::size_t length);
// The connection ended (the peer closed or it was dropped).
void firmware_connection_closed(FirmwareLive& live, FirmwareConnection& c);

nlohmann::json firmware_json(const FirmwareLive& live);

} // namespace nw::sim
