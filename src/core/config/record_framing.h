// The framing of the configuration protocol: Telnet COM-PORT-OPTION subnegotiation records
// (IAC SB 44 code payload IAC SE) with the devices' own sub-codes, in both directions. Payload
// bytes are never doubled: neither side escapes 0xFF, so a record's end is found by its position.
// The workstation's codec and the simulator's device side both frame records through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nw {

constexpr std::uint8_t kIac = 0xFF;
constexpr std::uint8_t kSb = 0xFA;
constexpr std::uint8_t kSe = 0xF0;
constexpr std::uint8_t kComPortOption = 44;
// IAC SB 44 code … IAC SE
constexpr std::size_t kRecordOverhead = 6;

// TCP ports: the configuration protocol by family, and the ports that tell an unknown device's
// family by which of them accepts a connection (in probing order, for types 3, 1 and 4).
constexpr std::uint16_t kConfigPortStandard = 23;
constexpr std::uint16_t kConfigPortLu = 55960;
constexpr std::uint16_t kProbePorts[3] = {55955, 55952, 55950};
constexpr std::uint8_t kProbeLevels[3] = {3, 1, 4};

// A request buffer holds at most this many bytes; one receive takes at most kReceiveBlock.
constexpr std::size_t kMaxRequest = 300;
constexpr std::size_t kReceiveBlock = 1024;

// Sub-codes of requests; a reply carries the request's sub-code plus kReplyOffset.
enum ConfigCode : std::uint8_t {
    CFG_LOGIN = 0,
    CFG_BAUD = 1,
    CFG_DATA_SIZE = 2,
    CFG_PARITY = 3,
    CFG_STOP_SIZE = 4,
    CFG_FLOW_CONTROL = 5,
    CFG_NS_DELIMITER = 76, // network to serial, delimiter block
    CFG_SN_DELIMITER = 77, // serial to network, delimiter block
    CFG_LAN_PORT = 79,
    CFG_VIRTUAL_COM = 85,
    CFG_APPLY_NETWORK = 86,
    CFG_NETWORK_VALUE = 88,
    CFG_TEXT_ITEM = 89,
    CFG_INTERFACE_TYPE = 90,
    CFG_INTERFACE_CAPS = 91, // reply only
    CFG_LINK_MODE = 92,
    CFG_EXTRA_WORD = 93, // reply only
    CFG_SELECT_PORT = 94,
    CFG_GET_ALL = 96,
    CFG_NS_DELIMITER_OLD = 97, // network to serial, kind and value
    CFG_SN_DELIMITER_OLD = 98, // serial to network, kind and value
    CFG_KEEP_BUFFER = 99,
};
constexpr std::uint8_t kReplyOffset = 100;
constexpr std::uint8_t reply_code(std::uint8_t request_code) {
    return static_cast<std::uint8_t>(request_code + kReplyOffset);
}

// Item codes of CFG_TEXT_ITEM records: even numbers ask, odd numbers set (and come back in replies).
enum TextItem : std::uint8_t {
    TEXT_ALIAS = 1,
    TEXT_GET_SNMP_NAME = 2,
    TEXT_SNMP_NAME = 3,
    TEXT_GET_SNMP_LOCATION = 4,
    TEXT_SNMP_LOCATION = 5,
    TEXT_GET_SNMP_CONTACT = 6,
    TEXT_SNMP_CONTACT = 7,
    TEXT_NEW_PASSWORD = 9,
};

// Item codes of CFG_NETWORK_VALUE records.
enum NetworkItem : std::uint8_t {
    NET_GET_IP = 0,
    NET_IP = 1,
    NET_GET_GATEWAY = 2,
    NET_GATEWAY = 3,
    NET_GET_NETMASK = 4,
    NET_NETMASK = 5,
};

// Link modes of CFG_LINK_MODE records; 5..7 only ask for the stored data of modes 1..3.
enum LinkMode : std::uint8_t {
    LINK_TCP_SERVER = 1,
    LINK_TCP_CLIENT = 2,
    LINK_UDP = 3,
    LINK_UDP_TWO_LAN = 4,
    LINK_QUERY_TCP_SERVER = 5,
    LINK_QUERY_TCP_CLIENT = 6,
    LINK_QUERY_UDP = 7,
};

// Where records end. Neither side escapes 0xFF, so IAC SE may stand inside a payload (a local
// port of 61695 travels as FF F0). A record whose code fixes its payload's length (or whose link
// mode fixes its link data's length) ends where that length puts it; only a record of a length
// nobody knows (a login text, an unknown code or link mode) ends at its first IAC SE.
//
// Of the places a length allows, the first one that the next record (IAC) or the end of the bytes
// follows is taken: FF F0 inside the data at such a place is taken for the end only when the
// bytes stop right after it, which a TCP segment cut there would make look the same.
constexpr std::size_t kNoRecordEnd = static_cast<std::size_t>(-1);

// Whether `length` payload bytes (those at `payload`, the code not counted) make a whole record of
// `code`, request or reply; a code whose length nobody knows takes any.
bool payload_length_fits(std::uint8_t code, const std::uint8_t* payload, std::size_t length);

// The index of the IAC of the IAC SE that closes the record whose code stands at b[code_at] (its
// payload starts at code_at + 1), or kNoRecordEnd when the bytes hold no such end yet.
std::size_t find_payload_end(const std::uint8_t* b, std::size_t n, std::size_t code_at);

// How many bytes at the end of b[0..n) belong to a record whose end has not arrived: everything
// after the last whole record (0 when the bytes end with one).
std::size_t unfinished_tail(const std::uint8_t* b, std::size_t n);

// Appends records to a caller's buffer. Once something does not fit, the writer stops writing and
// finish() returns 0, so a builder never hands out a cut-off request.
class RecordWriter {
  public:
    RecordWriter(std::uint8_t* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    // Opens a record: IAC SB 44 code.
    RecordWriter& begin(std::uint8_t code);
    RecordWriter& u8(std::uint8_t value);
    RecordWriter& u16_le(std::uint16_t value);
    RecordWriter& u32_be(std::uint32_t value);
    RecordWriter& bytes(const std::uint8_t* data, std::size_t length);
    RecordWriter& text(std::string_view text);
    // Closes the record: IAC SE.
    RecordWriter& end();

    // A whole record with a one-byte payload, or none.
    RecordWriter& record(std::uint8_t code) { return begin(code).end(); }
    RecordWriter& record_u8(std::uint8_t code, std::uint8_t value) { return begin(code).u8(value).end(); }

    bool ok() const { return ok_; }
    std::size_t length() const { return used_; }
    // The number of bytes written, or 0 when anything did not fit.
    std::size_t finish() const { return ok_ ? used_ : 0; }

  private:
    bool room(std::size_t n);

    std::uint8_t* buffer_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

} // namespace nw
