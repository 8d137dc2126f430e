/*
 * Encodes configuration requests for a device and decodes its replies. The build_* functions chain
 * a login record and command records through a RecordWriter into the caller's buffer and return
 * what finish() reports. The parse_* functions find each reply by its reply code, with the
 * com-port option byte before it and IAC SE after its payload, and copy the fields into
 * PortSettings or DeviceInfo. A caller-held mask keeps one bit per reply taken, so later blocks
 * never overwrite earlier finds. The port parsers take nothing before the status reply, and
 * finding it resets the mask.
 */
#include "config/config_codec.h"

#include "common/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace nw {

namespace {

// One sentinel for every miss in this file; take_link also compares find_payload_end's result
// against it.
constexpr std::size_t kNotFound = kNoRecordEnd;
// Text fields keep this many characters; longer texts are cut.
constexpr std::size_t kAliasChars = 6;
// SNMP name, location and contact are cut to 16 characters both when they are sent and when they
// are read back.
constexpr std::size_t kSnmpChars = 16;
// Data length of the two-LAN UDP link layout. It is used to send that layout and to zero-fill it
// on reading.
constexpr std::size_t kModeFourBytes = 26;

// Stops at the first NUL, the field's end or max_chars, whichever comes first; an alias "Kitchen1"
// with kAliasChars 6 is sent as "Kitche".
std::string_view field_text(const char* text, std::size_t size, std::size_t max_chars) {
    return {text, std::min(bounded_length(text, size), max_chars)};
}

// Little-endian: the bytes 34 12 give 0x1234.
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Ipv4 is already in network order, so a plain four-byte copy writes or reads the octets first
// octet first, with no swap.
void put_ip(std::uint8_t out[4], Ipv4 ip) {
    std::memcpy(out, &ip, 4);
}
Ipv4 get_ip(const std::uint8_t* p) {
    Ipv4 ip;
    std::memcpy(&ip, p, 4);
    return ip;
}

// ---------------------------------------------------------------- builders

RecordWriter& login_record(RecordWriter& w, std::string_view password) {
    // Every builder except build_link_record and build_set_link starts with this record, which
    // carries the password as its text.
    return w.begin(CFG_LOGIN).text(password).end();
}

void delimiter_block(RecordWriter& w, std::uint16_t flags, std::uint16_t timer, std::uint8_t len,
                     std::uint8_t c1, std::uint8_t c2, std::uint8_t spare, std::uint16_t max_bytes) {
    // Ten payload bytes, 2+2+1+1+1+1+2, in the same order take_new_delimiter reads them back.
    w.u16_le(flags).u16_le(timer).u8(len).u8(c1).u8(c2).u8(spare).u16_le(max_bytes);
}

void link_record(RecordWriter& w, const PortSettings& s) {
    // The extended layouts have lengths of their own (11, 13, 2 + 11 x groups, 26); a mode is
    // marked extended by adding 10 while the record is built.
    int mode = s.link_mode;
    // With ext_len 13 and link_mode LINK_TCP_CLIENT, the switch sees LINK_TCP_CLIENT + 10 and
    // sends 13 bytes from ext; with ext_len 0 or 8 it builds the short layout from link_ip and
    // link_port.
    if (s.ext_len == 11 || s.ext_len == 13 || s.ext_len >= 20) mode += 10;
    // Clamped to the ext buffer, so the extended UDP case never copies past it.
    const std::size_t ext_len = std::min<std::size_t>(s.ext_len, sizeof s.ext);
    // The mode byte sent is the plain link_mode; only the switch below sees the +10.
    w.begin(CFG_LINK_MODE).u8(s.link_mode);
    std::uint8_t ip[4];
    switch (mode) {
    case LINK_TCP_SERVER:
        put_ip(ip, s.link_ip);
        // Eight data bytes: port, filter byte, address, then a zero. take_link reads an 8-byte
        // server reply with the same offsets.
        w.u16_le(s.link_port).u8(s.filter_ip).bytes(ip, 4).u8(0);
        break;
    case LINK_TCP_CLIENT:
        put_ip(ip, s.link_ip);
        // Eight data bytes: address, port and two zero bytes.
        w.bytes(ip, 4).u16_le(s.link_port).u16_le(0);
        break;
    case LINK_UDP:
        put_ip(ip, s.link_ip);
        // Eight data bytes: address, remote port and local port, the last read back from offset 6.
        w.bytes(ip, 4).u16_le(s.link_port).u16_le(s.udp_local_port);
        break;
    case LINK_UDP_TWO_LAN:
    // Two-LAN data read from a device carries ext_len 26, which marks it; its bytes go out all
    // the same, as a record without them would leave the device nothing to set.
    case LINK_UDP_TWO_LAN + 10:
        w.bytes(s.ext, kModeFourBytes);
        break;
    case LINK_TCP_SERVER + 10:
        // Fixed at 11 and 13 bytes whatever ext_len says; a server setting with ext_len 13 still
        // sends only 11.
        w.bytes(s.ext, 11);
        break;
    case LINK_TCP_CLIENT + 10:
        w.bytes(s.ext, 13);
        break;
    case LINK_UDP + 10:
        // The only extended layout sent at ext_len's length; ext_len 24 sends 24 bytes, that is 2
        // + 11 × 2 groups.
        w.bytes(s.ext, ext_len);
        break;
    default: // the query modes 5..7 and unknown modes carry no data
        break;
    }
    w.end();
}

// ---------------------------------------------------------------- finding replies

// Whether IAC SE stands at `at` (both bytes inside the block).
bool closes_at(const std::uint8_t* b, std::size_t n, std::size_t at) {
    return at < n && at + 1 < n && b[at] == kIac && b[at + 1] == kSe;
}

// The first counting occurrence of `code` with a fixed payload of `payload` bytes: 44 before it,
// IAC SE right after the payload, and `accept` (when given) satisfied. A non-counting occurrence
// lets the search go on after it.
template <typename Accept>
std::size_t find_fixed(const std::uint8_t* b, std::size_t n, std::uint8_t code, std::size_t payload,
                       Accept accept) {
    // Starts at 1 so the option byte before the code can be read. The payload length alone fixes
    // where IAC SE must stand: a 4-byte baud reply at i needs IAC at i + 5 and SE at i + 6.
    for (std::size_t i = 1; i < n; ++i) {
        if (b[i] != code || b[i - 1] != kComPortOption) continue;
        if (!closes_at(b, n, i + 1 + payload)) continue;
        // accept receives the code's index; take_network uses it to match the item byte that
        // follows the code.
        if (accept(i)) return i;
    }
    return kNotFound;
}
std::size_t find_fixed(const std::uint8_t* b, std::size_t n, std::uint8_t code, std::size_t payload) {
    return find_fixed(b, n, code, payload, [](std::size_t) { return true; });
}

// A miss leaves text at kNotFound, which every caller tests before using length.
struct TextHit {
    std::size_t text = kNotFound; // first text byte
    std::size_t length = 0;
};

// A text item reply: reply code 189 after 44, the item code, the text, its zero byte, IAC SE.
TextHit find_text(const std::uint8_t* b, std::size_t n, std::uint8_t item) {
    // The item byte must follow the reply code directly. The text runs to the first zero byte
    // after it, and IAC SE must come right after that zero, or the search moves to the next
    // position.
    const std::uint8_t code = reply_code(CFG_TEXT_ITEM);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (b[i] != code || b[i - 1] != kComPortOption || b[i + 1] != item) continue;
        const std::size_t start = i + 2;
        // An item byte in the block's last position leaves no room for any text.
        if (start >= n) continue;
        const void* zero = std::memchr(b + start, 0, n - start);
        if (zero == nullptr) continue;
        const auto z = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - b);
        if (!closes_at(b, n, z + 1)) continue;
        // Code, item, "ab", 0, IAC, SE starting at i gives text i + 2 and length 2.
        return {start, z - start};
    }
    return {};
}

// The status reply: 100, the letter, IAC SE; the byte before it is not looked at.
std::size_t find_status(const std::uint8_t* b, std::size_t n) {
    // Unlike the other searches, this one needs no option byte before the code and starts at index
    // 0; the letter is the byte at at + 1.
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] == reply_code(CFG_LOGIN) && closes_at(b, n, i + 2)) return i;
    return kNotFound;
}

void copy_text(char* field, std::size_t field_size, const std::uint8_t* text, std::size_t length,
               std::size_t max_chars) {
    // The text is cut first to max_chars and then by put_bounded_text to field_size - 1, so the
    // field always ends in a NUL.
    put_bounded_text(field, field_size, {reinterpret_cast<const char*>(text), std::min(length, max_chars)});
}

// Status first: while bit 0x1 is clear the status reply is looked for, and finding it restarts
// the mask at exactly 0x1. Returns the letter found, or 'U'.
std::uint8_t take_status(const std::uint8_t* b, std::size_t n, std::uint32_t& mask) {
    // Once the status bit is set, later calls on the same mask return kStatusUnknown, not the
    // letter found before.
    if (mask & seen::status) return kStatusUnknown;
    const std::size_t at = find_status(b, n);
    if (at == kNotFound) return kStatusUnknown;
    // Assigns rather than ors: any bit set before the status was found is dropped, so those
    // replies are taken again afterwards.
    mask = seen::status;
    return b[at + 1];
}

template <typename T>
void take_u8(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, std::uint32_t bit, std::uint8_t code,
             T& field) {
    // Payload of one byte. A set bit leaves the field alone, so across blocks the first reply
    // found is the one kept.
    if (mask & bit) return;
    const std::size_t at = find_fixed(b, n, code, 1);
    if (at == kNotFound) return;
    field = b[at + 1];
    mask |= bit;
}

void take_baud(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (mask & seen::baud) return;
    const std::size_t at = find_fixed(b, n, reply_code(CFG_BAUD), 4);
    if (at == kNotFound) return;
    const std::uint8_t* p = b + at + 1;
    // Big-endian, unlike the little-endian words elsewhere: 00 01 C2 00 gives 115200, the same
    // order build_set_port sends.
    out.baud = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    mask |= seen::baud;
}

void take_flow(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (mask & seen::flow_control) return;
    const std::size_t at = find_fixed(b, n, reply_code(CFG_FLOW_CONTROL), 1);
    if (at == kNotFound) return;
    // A value above 4 is not stored but still marks the reply as seen, so the field keeps its
    // earlier value.
    if (b[at + 1] <= 4) out.flow_control = b[at + 1];
    mask |= seen::flow_control;
}

void take_extra_word(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (mask & seen::extra_word) return;
    const std::size_t at = find_fixed(b, n, reply_code(CFG_EXTRA_WORD), 2);
    if (at == kNotFound) return;
    out.extra_word = le16(b + at + 1);
    mask |= seen::extra_word;
}

void take_old_delimiter(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, std::uint32_t bit,
                        std::uint8_t code, std::uint8_t& kind, std::uint16_t& value) {
    if (mask & bit) return;
    // Three payload bytes: the kind, then a little-endian value.
    const std::size_t at = find_fixed(b, n, code, 3);
    if (at == kNotFound) return;
    kind = b[at + 1];
    // Kind 2 with bytes 00 0D gives 0x0D00 and stays 2; bytes 0A 0D give 0x0D0A and the kind
    // becomes 3.
    value = le16(b + at + 2);
    // One character travels as its code times 256; a low byte means a second character.
    if (kind == 2 && (value & 0xFF) != 0) kind = 3;
    mask |= bit;
}

// References into one of the two delimiter groups of PortSettings, so one function fills either
// group; sn_block and ns_block choose which.
struct BlockFields {
    std::uint16_t& flags;
    std::uint16_t& timer;
    std::uint8_t& len;
    std::uint8_t& c1;
    std::uint8_t& c2;
    std::uint8_t& spare;
    std::uint16_t& max_bytes;
};

void take_new_delimiter(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, std::uint32_t bit,
                        std::uint8_t code, BlockFields f) {
    if (mask & bit) return;
    // Ten payload bytes in delimiter_block's layout.
    const std::size_t at = find_fixed(b, n, code, 10);
    if (at == kNotFound) return;
    const std::uint8_t* p = b + at + 1;
    // The flags are stored even when they are 0, and then no other part changes.
    f.flags = le16(p);
    // Only the parts the flags put in use are taken; the others keep what the caller had.
    if (f.flags & 0x1) f.timer = le16(p + 2);
    // Flags 0x3 take the timer and the characters but leave max_bytes as it was.
    if (f.flags & 0x2) {
        f.len = p[4];
        f.c1 = p[5];
        f.c2 = p[6];
        f.spare = p[7];
    }
    if (f.flags & 0x4) f.max_bytes = le16(p + 8);
    mask |= bit;
}

BlockFields sn_block(PortSettings& s) {
    return {s.sn_flags, s.sn_timer, s.sn_len, s.sn_char1, s.sn_char2, s.sn_spare, s.sn_max_bytes};
}
BlockFields ns_block(PortSettings& s) {
    return {s.ns_flags, s.ns_timer, s.ns_len, s.ns_char1, s.ns_char2, s.ns_spare, s.ns_max_bytes};
}

void take_alias(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (mask & seen::alias) return;
    const TextHit hit = find_text(b, n, TEXT_ALIAS);
    if (hit.text == kNotFound) return;
    // Cut to 6 characters, the same limit build_set_port applies when sending.
    copy_text(out.alias, sizeof out.alias, b + hit.text, hit.length, kAliasChars);
    mask |= seen::alias;
}

// Whether the code at `at` opens a record (IAC SB 44 before it), rather than standing in a payload.
bool opens_record(const std::uint8_t* b, std::size_t at) {
    // at >= 3 keeps all three reads before at inside the block.
    return at >= 3 && b[at - 3] == kIac && b[at - 2] == kSb && b[at - 1] == kComPortOption;
}

// A link reply's data has no length of its own and is not escaped: where its mode has a layout,
// the record ends where that layout does (FF F0 inside the data is data); only an unknown mode
// ends at the first IAC SE.
void take_link(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (mask & seen::link) return;
    const std::uint8_t code = reply_code(CFG_LINK_MODE);
    // Stops one short of the end so the mode byte at i + 1 always exists.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (b[i] != code || b[i - 1] != kComPortOption) continue;
        // It needs at least the mode byte.
        if (closes_at(b, n, i + 1)) continue;
        // The record's data runs from i + 2, just after the mode byte, up to end.
        const std::size_t end = find_payload_end(b, n, i);
        if (end == kNotFound) {
            // A link record that the next record already follows, at a length no layout of its
            // mode has: its fields cannot be told apart, and nothing of it may be taken.
            std::size_t e = i + 2;
            // Finds the first IAC SE after the mode byte, or stops at the block's end.
            while (e + 1 < n && !(b[e] == kIac && b[e + 1] == kSe))
                ++e;
            // The reply is given up only when this code really opens a record and another record
            // (IAC SB) follows at once. Otherwise the code may be a payload byte, and the search
            // goes on.
            if (opens_record(b, i) && e + 3 < n && b[e + 2] == kIac && b[e + 3] == kSb) {
                // seen::link stays clear, so no link field is written, and a later call scans
                // again.
                mask |= seen::malformed;
                return;
            }
            continue;
        }
        const std::uint8_t* data = b + i + 2;
        const std::size_t length = end - (i + 2);
        int mode = b[i + 1];
        // Cleared first so a short-form reply keeps no extended length from an earlier parse.
        out.ext_len = 0;
        // Eight data bytes is the short layout link_record writes for the server, client and UDP
        // modes; any other length is extended.
        const bool short_form = length == 8;
        // The short form fills only the link fields; ext keeps whatever it held before.
        if ((mode == LINK_TCP_SERVER || mode == LINK_TCP_CLIENT || mode == LINK_UDP) && short_form) {
            if (mode == LINK_TCP_SERVER) {
                out.link_port = le16(data);
                out.filter_ip = data[2];
                out.link_ip = get_ip(data + 3);
            } else {
                out.link_ip = get_ip(data);
                out.link_port = le16(data + 4);
                if (mode == LINK_UDP) out.udp_local_port = le16(data + 6);
            }
        } else if (mode == LINK_TCP_SERVER || mode == LINK_TCP_CLIENT) {
            // The extended server and client replies carry one byte after their data.
            const std::size_t copy = std::min(length > 0 ? length - 1 : 0, sizeof out.ext);
            // The trailing byte is dropped, so a server reply of 12 data bytes copies 11. ext_len
            // is then set to 11 or 13 below, not from the reply's length.
            std::memcpy(out.ext, data, copy);
            mode += 10;
        } else if (mode == LINK_UDP) {
            // ext_len becomes the copied length, so 24 bytes of data give 24, which link_record
            // treats as extended because it is at least 20.
            const std::size_t copy = std::min(length, sizeof out.ext);
            std::memcpy(out.ext, data, copy);
            out.ext_len = static_cast<std::uint32_t>(copy);
            mode += 10;
        } else if (mode == LINK_UDP_TWO_LAN) {
            // A shorter reply is zero-filled up to 26 bytes, so ext always holds the full layout
            // link_record sends.
            const std::size_t copy = std::min(length, kModeFourBytes);
            std::memcpy(out.ext, data, copy);
            std::memset(out.ext + copy, 0, kModeFourBytes - copy);
        }
        // Fixed lengths, so link_record recognises the extended server and client layouts again
        // when they are sent.
        if (mode == LINK_TCP_SERVER + 10) out.ext_len = 11;
        if (mode == LINK_TCP_CLIENT + 10) out.ext_len = 13;
        // Undoes the +10 added above; any mode byte above 10 is reduced the same way.
        if (mode > 10) mode -= 10;
        // 26 is the length link_record marks as the two-LAN layout.
        if (mode == LINK_UDP_TWO_LAN) out.ext_len = kModeFourBytes;
        out.link_mode = static_cast<std::uint8_t>(mode);
        mask |= seen::link;
        return;
    }
}

void take_network(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, std::uint32_t bit,
                  std::uint8_t item, Ipv4& field) {
    if (mask & bit) return;
    // Five payload bytes: the item, then four address bytes. accept picks the occurrence with the
    // matching item, so all three network replies are found in one block.
    const std::size_t at =
        find_fixed(b, n, reply_code(CFG_NETWORK_VALUE), 5, [&](std::size_t i) { return b[i + 1] == item; });
    if (at == kNotFound) return;
    field = get_ip(b + at + 2);
    mask |= bit;
}

void take_snmp_text(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, std::uint32_t bit,
                    std::uint8_t item, char* field, std::size_t size) {
    if (mask & bit) return;
    const TextHit hit = find_text(b, n, item);
    if (hit.text == kNotFound) return;
    copy_text(field, size, b + hit.text, hit.length, kSnmpChars);
    mask |= bit;
}

void take_snmp_texts(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, DeviceInfo& out) {
    take_snmp_text(b, n, mask, seen::snmp_name, TEXT_SNMP_NAME, out.snmp_name, sizeof out.snmp_name);
    take_snmp_text(b, n, mask, seen::snmp_location, TEXT_SNMP_LOCATION, out.snmp_location,
                   sizeof out.snmp_location);
    take_snmp_text(b, n, mask, seen::snmp_contact, TEXT_SNMP_CONTACT, out.snmp_contact,
                   sizeof out.snmp_contact);
}

// The serial line: baud rate, data size, stop size, parity.
void take_line(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    // Each part has its own bit, so a block holding only some of these fills just those parts.
    take_baud(b, n, mask, out);
    take_u8(b, n, mask, seen::data_size, reply_code(CFG_DATA_SIZE), out.data_bits);
    take_u8(b, n, mask, seen::stop_size, reply_code(CFG_STOP_SIZE), out.stop_bits);
    take_u8(b, n, mask, seen::parity, reply_code(CFG_PARITY), out.parity);
}

} // namespace

// ---------------------------------------------------------------- builders

std::size_t build_login(std::string_view password, std::uint8_t* buffer, std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    return w.finish();
}

std::size_t build_change_password(std::string_view old_password, std::string_view new_password,
                                  std::uint8_t* buffer, std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, old_password);
    w.begin(CFG_TEXT_ITEM).u8(TEXT_NEW_PASSWORD).text(new_password).u8(0).end();
    return w.finish();
}

std::size_t build_get_port(std::string_view password, std::uint8_t port, std::uint8_t* buffer,
                           std::size_t size) {
    // The request takes 13 bytes after the login record, but callers have always been held to
    // 15; a smaller buffer is refused so the rule stays one rule.
    if (size < password.size() + kRecordOverhead + 15) return 0;
    // When the buffer is too small, 0 is returned and nothing is written.
    RecordWriter w(buffer, size);
    login_record(w, password);
    // The port select record comes before the get-all record.
    w.record_u8(CFG_SELECT_PORT, port).record(CFG_GET_ALL);
    return w.finish();
}

std::size_t build_get_delimiters(std::string_view password, std::uint8_t port, std::uint8_t* buffer,
                                 std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    // Each delimiter query carries one 0 byte as its only data.
    w.record_u8(CFG_SELECT_PORT, port).record_u8(CFG_SN_DELIMITER, 0).record_u8(CFG_NS_DELIMITER, 0);
    return w.finish();
}

std::size_t build_get_link_data(std::string_view password, std::uint8_t mode, std::uint8_t* buffer,
                                std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    w.record_u8(CFG_LINK_MODE, mode);
    return w.finish();
}

// Unlike most builders, no login record is written, only the link record.
std::size_t build_link_record(const PortSettings& settings, std::uint8_t* buffer, std::size_t size) {
    RecordWriter w(buffer, size);
    link_record(w, settings);
    return w.finish();
}

std::size_t build_set_port(std::string_view password, std::uint8_t port, const PortSettings& s,
                           bool send_type, bool lu_family, std::uint8_t* buffer, std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    w.record_u8(CFG_SELECT_PORT, port);
    // Sent only when asked; parse_set_reply and expected_set_port_mask take the same flag, so the
    // type reply is expected only then.
    if (send_type) w.record_u8(CFG_INTERFACE_TYPE, s.type);
    // The alias is cut to 6 characters and ends in a zero byte, the form find_text looks for in
    // replies.
    w.begin(CFG_TEXT_ITEM).u8(TEXT_ALIAS).text(field_text(s.alias, sizeof s.alias, kAliasChars)).u8(0).end();
    w.begin(CFG_BAUD).u32_be(s.baud).end();
    w.record_u8(CFG_DATA_SIZE, s.data_bits);
    w.record_u8(CFG_PARITY, s.parity);
    w.record_u8(CFG_STOP_SIZE, s.stop_bits);
    // Only 1 to 3 are sent as they are; any other value, 0 and 4 included, goes out as 0.
    const bool known_flow = s.flow_control >= 1 && s.flow_control <= 3;
    w.record_u8(CFG_FLOW_CONTROL, known_flow ? s.flow_control : 0);
    link_record(w, s);
    w.record_u8(CFG_VIRTUAL_COM, s.virtual_com);
    // new_delimiter chooses the 10-byte block or the old kind-and-value record; parse_set_reply
    // reads back the same form.
    if (s.new_delimiter) {
        w.begin(CFG_SN_DELIMITER);
        delimiter_block(w, s.sn_flags, s.sn_timer, s.sn_len, s.sn_char1, s.sn_char2, s.sn_spare,
                        s.sn_max_bytes);
        w.end();
    } else {
        w.begin(CFG_SN_DELIMITER_OLD).u8(s.sn_delim_kind).u16_le(s.sn_delim_value).end();
    }
    // The second delimiter is sent only for the LU family, whose expected mask differs as well.
    if (lu_family) {
        if (s.new_delimiter) {
            w.begin(CFG_NS_DELIMITER);
            delimiter_block(w, s.ns_flags, s.ns_timer, s.ns_len, s.ns_char1, s.ns_char2, s.ns_spare,
                            s.ns_max_bytes);
            w.end();
        } else {
            w.begin(CFG_NS_DELIMITER_OLD).u8(s.ns_delim_kind).u16_le(s.ns_delim_value).end();
        }
    }
    // Any lan_port other than 1 or 2 leaves this record out entirely.
    if (s.lan_port == 1 || s.lan_port == 2) w.record_u8(CFG_LAN_PORT, s.lan_port);
    w.record_u8(CFG_KEEP_BUFFER, s.keep_serial_buffer);
    return w.finish();
}

std::size_t build_set_link(std::uint8_t port, const PortSettings& settings, std::uint8_t* buffer,
                           std::size_t size) {
    RecordWriter w(buffer, size);
    // No login record here; the port select comes first so the link record follows it.
    w.record_u8(CFG_SELECT_PORT, port);
    link_record(w, settings);
    w.record_u8(CFG_VIRTUAL_COM, settings.virtual_com);
    return w.finish();
}

std::size_t build_get_snmp(std::string_view password, std::uint8_t* buffer, std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    // Each query is a text-item record whose only data is the item byte.
    for (std::uint8_t item : {TEXT_GET_SNMP_NAME, TEXT_GET_SNMP_LOCATION, TEXT_GET_SNMP_CONTACT})
        w.record_u8(CFG_TEXT_ITEM, item);
    return w.finish();
}

namespace {
void snmp_text_records(RecordWriter& w, const DeviceInfo& info) {
    const struct {
        std::uint8_t item;
        const char* text;
        std::size_t size;
    } texts[] = {{TEXT_SNMP_NAME, info.snmp_name, sizeof info.snmp_name},
                 {TEXT_SNMP_LOCATION, info.snmp_location, sizeof info.snmp_location},
                 {TEXT_SNMP_CONTACT, info.snmp_contact, sizeof info.snmp_contact}};
    // Each text is cut to 16 characters and followed by the zero byte that find_text expects in
    // replies.
    for (const auto& t : texts)
        w.begin(CFG_TEXT_ITEM).u8(t.item).text(field_text(t.text, t.size, kSnmpChars)).u8(0).end();
}

void network_record(RecordWriter& w, std::uint8_t item, Ipv4 value) {
    std::uint8_t ip[4];
    put_ip(ip, value);
    // The item and four address bytes, the five-byte payload take_network reads.
    w.begin(CFG_NETWORK_VALUE).u8(item).bytes(ip, 4).end();
}
} // namespace

std::size_t build_set_snmp(std::string_view password, const DeviceInfo& info, std::uint8_t* buffer,
                           std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    snmp_text_records(w, info);
    return w.finish();
}

std::size_t build_set_snmp_network(std::string_view password, const DeviceInfo& info, std::uint8_t* buffer,
                                   std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    snmp_text_records(w, info);
    network_record(w, NET_IP, info.ip);
    network_record(w, NET_GATEWAY, info.gateway);
    network_record(w, NET_NETMASK, info.netmask);
    // Sent last: the device takes the new network values as a whole.
    w.record_u8(CFG_APPLY_NETWORK, 0);
    // Only the builders that write a login record put the password in the buffer.
    return w.finish();
}

std::size_t build_get_info(std::string_view password, std::uint8_t* buffer, std::size_t size) {
    RecordWriter w(buffer, size);
    login_record(w, password);
    for (std::uint8_t item : {TEXT_GET_SNMP_NAME, TEXT_GET_SNMP_LOCATION, TEXT_GET_SNMP_CONTACT})
        w.record_u8(CFG_TEXT_ITEM, item);
    // Queries send address 0, so each record has the same five-byte shape as a set.
    for (std::uint8_t item : {NET_GET_IP, NET_GET_GATEWAY, NET_GET_NETMASK})
        network_record(w, item, 0);
    return w.finish();
}

// ---------------------------------------------------------------- parsers

std::uint8_t parse_login_status(const std::uint8_t* block, std::size_t length) {
    // Needs no mask; the first status reply anywhere in the block gives the letter.
    if (block == nullptr) return kStatusUnknown;
    const std::size_t at = find_status(block, length);
    return at == kNotFound ? kStatusUnknown : block[at + 1];
}

std::uint8_t parse_port_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (b == nullptr) return kStatusUnknown;
    const std::uint8_t status = take_status(b, n, mask);
    if (!(mask & seen::status)) return status; // nothing is taken before the status reply
    // Each take_* skips a reply whose bit is already set and sets it on success, so a later block
    // fills only what is still missing.
    take_line(b, n, mask, out);
    take_u8(b, n, mask, seen::type, reply_code(CFG_INTERFACE_TYPE), out.type);
    take_u8(b, n, mask, seen::type_caps, reply_code(CFG_INTERFACE_CAPS), out.type_caps);
    take_link(b, n, mask, out);
    take_u8(b, n, mask, seen::virtual_com, reply_code(CFG_VIRTUAL_COM), out.virtual_com);
    take_extra_word(b, n, mask, out);
    take_old_delimiter(b, n, mask, seen::sn_delimiter, reply_code(CFG_SN_DELIMITER_OLD), out.sn_delim_kind,
                       out.sn_delim_value);
    take_old_delimiter(b, n, mask, seen::ns_delimiter, reply_code(CFG_NS_DELIMITER_OLD), out.ns_delim_kind,
                       out.ns_delim_value);
    take_u8(b, n, mask, seen::keep_buffer, reply_code(CFG_KEEP_BUFFER), out.keep_serial_buffer);
    take_flow(b, n, mask, out);
    take_alias(b, n, mask, out);
    take_u8(b, n, mask, seen::lan_port, reply_code(CFG_LAN_PORT), out.lan_port);
    return status;
}

std::uint8_t parse_set_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out,
                             bool type_sent) {
    if (b == nullptr) return kStatusUnknown;
    const std::uint8_t status = take_status(b, n, mask);
    if (!(mask & seen::status)) return status; // nothing is taken before the status reply
    take_line(b, n, mask, out);
    // The type reply is looked for only when the type record was sent.
    if (type_sent) take_u8(b, n, mask, seen::type, reply_code(CFG_INTERFACE_TYPE), out.type);
    take_link(b, n, mask, out);
    take_u8(b, n, mask, seen::virtual_com, reply_code(CFG_VIRTUAL_COM), out.virtual_com);
    // out.new_delimiter, as the caller left it, chooses which delimiter form is looked for.
    if (out.new_delimiter) {
        take_new_delimiter(b, n, mask, seen::sn_delimiter, reply_code(CFG_SN_DELIMITER), sn_block(out));
        take_new_delimiter(b, n, mask, seen::ns_delimiter, reply_code(CFG_NS_DELIMITER), ns_block(out));
    } else {
        take_old_delimiter(b, n, mask, seen::sn_delimiter, reply_code(CFG_SN_DELIMITER_OLD),
                           out.sn_delim_kind, out.sn_delim_value);
        take_old_delimiter(b, n, mask, seen::ns_delimiter, reply_code(CFG_NS_DELIMITER_OLD),
                           out.ns_delim_kind, out.ns_delim_value);
    }
    take_u8(b, n, mask, seen::keep_buffer, reply_code(CFG_KEEP_BUFFER), out.keep_serial_buffer);
    take_flow(b, n, mask, out);
    take_alias(b, n, mask, out);
    take_u8(b, n, mask, seen::lan_port, reply_code(CFG_LAN_PORT), out.lan_port);
    return status;
}

void parse_link_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (b == nullptr) return;
    // No status reply is needed before the link and virtual COM replies are taken.
    take_link(b, n, mask, out);
    take_u8(b, n, mask, seen::virtual_com, reply_code(CFG_VIRTUAL_COM), out.virtual_com);
}

void parse_delimiter_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, PortSettings& out) {
    if (b == nullptr) return;
    take_new_delimiter(b, n, mask, seen::sn_delimiter, reply_code(CFG_SN_DELIMITER), sn_block(out));
    take_new_delimiter(b, n, mask, seen::ns_delimiter, reply_code(CFG_NS_DELIMITER), ns_block(out));
}

std::uint8_t parse_snmp_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, DeviceInfo& out) {
    if (b == nullptr) return kStatusUnknown;
    const std::uint8_t status = take_status(b, n, mask);
    // Unlike the port parsers, the texts are taken even without a status; a status found later
    // resets the mask, and they are taken again.
    take_snmp_texts(b, n, mask, out);
    return status;
}

std::uint8_t parse_info_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask, DeviceInfo& out) {
    if (b == nullptr) return kStatusUnknown;
    const std::uint8_t status = take_status(b, n, mask);
    take_snmp_texts(b, n, mask, out);
    // The three network replies are told apart by their item byte.
    take_network(b, n, mask, seen::ip, NET_IP, out.ip);
    take_network(b, n, mask, seen::gateway, NET_GATEWAY, out.gateway);
    take_network(b, n, mask, seen::netmask, NET_NETMASK, out.netmask);
    return status;
}

std::uint8_t parse_password_reply(const std::uint8_t* b, std::size_t n, std::uint32_t& mask,
                                  std::string_view new_password) {
    if (b == nullptr) return kStatusUnknown;
    const std::uint8_t status = take_status(b, n, mask);
    // The first byte equal to the text-item reply code anywhere counts; the option byte before it
    // is not checked.
    const void* found = std::memchr(b, reply_code(CFG_TEXT_ITEM), n);
    if (found == nullptr) return status;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - b);
    // Once that byte is seen, the mask becomes kPasswordReplyMask, whatever follows.
    mask = kPasswordReplyMask;
    // The item code of the echo is looked for anywhere after the reply code.
    const void* item = at + 1 < n ? std::memchr(b + at + 1, TEXT_NEW_PASSWORD, n - at - 1) : nullptr;
    // With no item code after it, IAC SE right after the reply code counts as accepted; anything
    // else counts as refused.
    if (item == nullptr) return closes_at(b, n, at + 1) ? kStatusAccepted : kStatusRefused;
    const std::size_t start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(item) - b) + 1;
    const void* zero = start < n ? std::memchr(b + start, 0, n - start) : nullptr;
    // An echo with no zero byte, or with no IAC SE after that zero, returns the status letter
    // instead.
    if (zero == nullptr) return status;
    const auto z = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - b);
    if (!closes_at(b, n, z + 1)) return status;
    const std::string_view echoed(reinterpret_cast<const char*>(b + start), z - start);
    // Accepted only when the echoed text equals new_password exactly, length included.
    return echoed == new_password ? kStatusAccepted : kStatusRefused;
}

std::uint32_t expected_get_port_mask(bool lu_family, bool zema_family) {
    // The LU family starts from a larger base mask, and the zema family adds the LAN-port bit; a
    // parse mask is complete when it reaches this value.
    std::uint32_t mask = lu_family ? 0x281FFFu : 0x81FFFu;
    if (zema_family) mask |= seen::lan_port;
    return mask;
}

std::uint32_t expected_set_port_mask(bool lu_family, bool zema_family, bool type_sent) {
    // type_sent adds the type bit, because parse_set_reply takes the type reply only in that case.
    std::uint32_t mask = lu_family ? 0x281E9Fu : 0x81E9Fu;
    if (zema_family) mask |= seen::lan_port;
    if (type_sent) mask |= seen::type;
    return mask;
}

} // namespace nw
