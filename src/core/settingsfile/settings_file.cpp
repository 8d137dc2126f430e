/*
 * Converts a device's settings, one DeviceInfo and one PortSettings per port, to and from an INI
 * document. The document has an info section and one "COM<n>Setting" section per port. Writer and
 * Reader keep the current section and share one error string; the delimiter and link helpers call
 * them field by field, and only the first failure is kept. The family test is_lu_family decides
 * whether the network-to-serial delimiter is present and whether link fields live in the raw ext
 * byte area. The number of UDP destination groups comes from the model catalog. A failure gives
 * nullopt and the error text.
 */
#include "settingsfile/settings_file.h"

#include "common/fixed_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace nw {

namespace {

// Key names, as the files have always spelled them.
namespace key {
constexpr const char* model = "Model";
constexpr const char* ip = "IP";
constexpr const char* netmask = "Netmask";
constexpr const char* gateway = "Gateway";
constexpr const char* ports = "Ports";
constexpr const char* snmp_name = "SNMP_Name";
constexpr const char* snmp_contact = "SNMP_Contact";
constexpr const char* snmp_location = "SNMP_Location";
constexpr const char* alias = "AliasName";
constexpr const char* type = "Type";
constexpr const char* baud = "Baudrate";
constexpr const char* data_bits = "datasize";
constexpr const char* parity = "Parity";
constexpr const char* stop_bits = "Stopbits";
constexpr const char* flow_control = "FlowControl";
constexpr const char* new_delimiter = "NewTypeDelimiter";
constexpr const char* keep_serial_buffer = "KeepSerialBuffer";
constexpr const char* link_mode = "LinkMode";
constexpr const char* local_port = "LocalPort";
constexpr const char* filter_ip = "FilterIP";
constexpr const char* filter_ip_address = "FilterIPAddress";
constexpr const char* max_connection = "MaxConnection";
constexpr const char* destination_ip = "DestinationIP";
constexpr const char* destination_port = "DestinationPort";
constexpr const char* enable_destination2 = "EnableDestination2";
constexpr const char* destination_ip2 = "DestinationIP2";
constexpr const char* destination_port2 = "DestinationPort2";
constexpr const char* virtual_com = "VirtualCOM";
} // namespace key

// One byte of the fixed array is left for the terminating NUL.
constexpr std::size_t kModelChars = sizeof DeviceInfo{}.model - 1;
constexpr std::size_t kSnmpChars = sizeof DeviceInfo{}.snmp_name - 1;
constexpr std::size_t kAliasChars = 6; // what a device keeps and reports
constexpr std::uint8_t kLinkTcpServer = 1, kLinkTcpClient = 2, kLinkUdp = 3;
// Byte sizes of the ext layouts. The server layout is port 2 + filter flag 1 + IP 4 + max
// connection 4 = 11. The client layout is IP 4 + port 2 + flag 1 + IP 4 + port 2 = 13. Each UDP
// group is flag 1 + port 2 + two IPs 8 = 11.
constexpr std::uint32_t kLuServerBytes = 11, kLuClientBytes = 13, kLuGroupBytes = 11;

// One direction's delimiter fields, so both directions share one reader and one writer.
struct Delimiter {
    // Holds references into one PortSettings, so reading through it fills the port in place. A
    // Delimiter must not outlive the PortSettings it was built from.
    const char* type_key;
    const char* timer_key;
    const char* len_key;
    const char* chars_key;
    const char* max_key;
    std::uint8_t& kind;
    std::uint16_t& value;
    std::uint16_t& flags;
    std::uint16_t& timer;
    std::uint8_t& len;
    std::uint8_t& char1;
    std::uint8_t& char2;
    std::uint16_t& max_bytes;
};

// The serial-to-network direction uses the "(SN)" keys and the sn_ fields; network_serial below
// uses "(NS)" and ns_.
Delimiter serial_network(PortSettings& s) {
    return {"Delimitertype(SerialNetwork)", "Timer(SN)", "Len(Characters(SN))", "Characters(SN)", "MaxByte(SN)",
            s.sn_delim_kind, s.sn_delim_value, s.sn_flags, s.sn_timer, s.sn_len, s.sn_char1, s.sn_char2,
            s.sn_max_bytes};
}

Delimiter network_serial(PortSettings& s) {
    return {"Delimitertype(NetworkSerial)", "Timer(NS)", "Len(Characters(NS))", "Characters(NS)", "MaxByte(NS)",
            s.ns_delim_kind, s.ns_delim_value, s.ns_flags, s.ns_timer, s.ns_len, s.ns_char1, s.ns_char2,
            s.ns_max_bytes};
}

// The old layout keeps one or two characters in the value's bytes as they lie in memory: one
// character is the second byte, with two the first byte holds the second character.
std::uint8_t first_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
std::uint8_t second_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
// Replaces the low byte and keeps the high one: 0x4142 with 0x0D becomes 0x410D.
void set_first_byte(std::uint16_t& v, std::uint8_t b) { v = static_cast<std::uint16_t>((v & 0xFF00) | b); }
void set_second_byte(std::uint16_t& v, std::uint8_t b) { v = static_cast<std::uint16_t>((v & 0x00FF) | (b << 8)); }

// Little-endian: the bytes A1 0F read as 0x0FA1, which is 4001.
std::uint16_t le16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// The four bytes are the address octets in order.
Ipv4 ip_at(const std::uint8_t* p) { return make_ipv4(p[0], p[1], p[2], p[3]); }

std::string dec(long long v) { return std::to_string(v); }

// Always two lower-case digits: 10 gives "0a".
std::string hex2(std::uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "%.2x", static_cast<unsigned>(b));
    return text;
}

// Collects the keys of one section; the first value that cannot be written is the error.
class Writer {
  public:
    // error_ is a reference to the caller's string, so every helper sharing this Writer stops
    // writing once it holds text.
    Writer(IniDocument& doc, std::string& error) : doc_(doc), error_(error) {}
    void section(std::string name) { section_ = std::move(name); }
    void put(const char* key, const std::string& value) {
        if (!error_.empty()) return;
        // A refused value is reported as "[section] key: reason".
        if (const IniStatus s = doc_.set(section_, key, value); !s) error_ = "[" + section_ + "] " + key + ": " + s.error;
    }
    void text(const char* key, const char* field, std::size_t size) {
        // Reads the fixed field only up to size bytes, so a field with no NUL is still bounded.
        put(key, quote_for_exact_read(bounded_text(field, size)));
    }
    void ip(const char* key, Ipv4 v) { put(key, format_ipv4(v)); }

  private:
    IniDocument& doc_;
    std::string& error_;
    std::string section_;
};

// In the new layout the flags choose what follows: 0x1 a timer, 0x2 characters, 0x4 a byte limit.
// With flags 3, timer 100, len 2 and characters 0x0d and 0x0a, the keys are type 3, timer 100,
// length 2 and characters "0x0d0a ".
void write_delimiter(Writer& w, const Delimiter& d, bool new_layout) {
    if (new_layout) {
        w.put(d.type_key, dec(d.flags));
        if (d.flags & 0x1) w.put(d.timer_key, dec(d.timer));
        if (d.flags & 0x2) {
            w.put(d.len_key, dec(d.len));
            // The blank at the end is part of the value as the files have always had it.
            w.put(d.chars_key, d.len == 2 ? "0x" + hex2(d.char1) + hex2(d.char2) + " " : "0x" + hex2(d.char1) + " ");
        }
        if (d.flags & 0x4) w.put(d.max_key, dec(d.max_bytes));
        return;
    }
    // The old layout stores everything in value. Kind 1 is a timer; kind 2 is one character from
    // the second byte; kinds 0 and 3 are two characters, second byte first, so 0x0D0A writes
    // "0x0d0a". Other kinds write only the type.
    w.put(d.type_key, dec(d.kind));
    if (d.kind == 1)
        w.put(d.timer_key, dec(d.value));
    else if (d.kind == 2)
        w.put(d.chars_key, "0x" + hex2(second_byte(d.value)));
    else if (d.kind == 0 || d.kind == 3)
        w.put(d.chars_key, "0x" + hex2(second_byte(d.value)) + hex2(first_byte(d.value)));
}

// For the lu family the link fields are taken from the raw ext bytes. Otherwise they come from the
// named PortSettings fields.
void write_link(Writer& w, const PortSettings& s, bool lu, int udp_groups) {
    const std::uint8_t* e = s.ext;
    const auto virtual_com = [&] { w.put(key::virtual_com, dec(s.virtual_com)); };
    switch (s.link_mode) {
    case kLinkTcpServer:
        if (lu) {
            // Server ext layout: port at bytes 0-1, filter flag at 2, filter address at 3-6,
            // maximum connections at 7-10.
            w.put(key::local_port, dec(le16_at(e)));
            w.put(key::filter_ip, dec(e[2]));
            if (e[2] != 0) w.ip(key::filter_ip_address, ip_at(e + 3));
            // The 32 bits are written as a signed decimal, the form Reader::number<std::uint32_t>
            // reads back bit for bit.
            w.put(key::max_connection, dec(static_cast<std::int32_t>(le32_at(e + 7))));
        } else {
            w.put(key::local_port, dec(s.link_port));
            w.put(key::filter_ip, dec(s.filter_ip));
            if (s.filter_ip != 0) w.ip(key::filter_ip_address, s.link_ip);
        }
        virtual_com();
        break;
    case kLinkTcpClient:
        if (lu) {
            // Client ext layout: address at 0-3, port at 4-5, second-destination flag at 6, second
            // address at 7-10, second port at 11-12.
            w.ip(key::destination_ip, ip_at(e));
            w.put(key::destination_port, dec(le16_at(e + 4)));
            w.put(key::enable_destination2, dec(e[6]));
            if (e[6] != 0) {
                w.ip(key::destination_ip2, ip_at(e + 7));
                w.put(key::destination_port2, dec(le16_at(e + 11)));
            }
        } else {
            w.ip(key::destination_ip, s.link_ip);
            w.put(key::destination_port, dec(s.link_port));
        }
        virtual_com();
        break;
    case kLinkUdp:
        if (lu) {
            w.put(key::local_port, dec(le16_at(e)));
            for (int k = 1; k <= udp_groups; ++k) {
                // Groups follow the two-byte local port: group 1 starts at byte 2, group 2 at 13,
                // group 3 at 24.
                const std::uint8_t* g = e + 2 + (k - 1) * kLuGroupBytes;
                const std::string n = dec(k);
                w.put(("EnableDestination" + n).c_str(), dec(g[0]));
                w.put(("DestinationPort" + n).c_str(), dec(le16_at(g + 1)));
                w.ip(("DestinationIPFrom" + n).c_str(), ip_at(g + 3));
                w.ip(("DestinationIPTo" + n).c_str(), ip_at(g + 7));
            }
        } else {
            // The non-lu UDP mode keeps its local port in udp_local_port, apart from link_port,
            // which is the destination.
            w.put(key::local_port, dec(s.udp_local_port));
            w.ip(key::destination_ip, s.link_ip);
            w.put(key::destination_port, dec(s.link_port));
        }
        break;
    // The caller has already written LinkMode, so nothing is added here.
    default: // two-LAN UDP and unknown modes: the mode alone
        break;
    }
}

// Reads the keys of one section, holding each value to its field; the first value that does not
// fit is the error, naming the section and the key.
class Reader {
  public:
    Reader(const IniDocument& doc, std::string& error) : doc_(doc), error_(error) {}
    void section(std::string name) { section_ = std::move(name); }
    bool failed() const { return !error_.empty(); }

    // Reads a 32-bit value with the fallback for a missing key. std::uint32_t takes the bits as
    // they are, so -1 becomes 4294967295. Other types are range-checked: 300 for a std::uint8_t
    // fails with "300 is out of range (0 to 255)" and gives the fallback.
    template <class T> T number(const char* key, T fallback = 0) {
        const std::int32_t v = doc_.get_int(section_, key, static_cast<std::int32_t>(fallback));
        if constexpr (std::is_same_v<T, std::uint32_t>) {
            return static_cast<std::uint32_t>(v); // written as "%d" of the 32 bits
        } else {
            if (v < static_cast<std::int32_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int32_t>(std::numeric_limits<T>::max())) {
                fail(key, dec(v) + " is out of range (" + dec(std::numeric_limits<T>::min()) + " to " +
                              dec(std::numeric_limits<T>::max()) + ")");
                return fallback;
            }
            return static_cast<T>(v);
        }
    }
    // The read is limited to kSettingsTextBuffer.
    std::string text(const char* key) { return doc_.get_string(section_, key, "", kSettingsTextBuffer); }
    void text_into(const char* key, char* field, std::size_t size, std::size_t max_chars) {
        const std::string t = text(key);
        // Too long a text, or one holding a NUL, is refused, and the field keeps its zeroed start
        // value.
        if (t.size() > max_chars || t.find('\0') != std::string::npos) {
            fail(key, "the text holds more than " + dec(static_cast<long long>(max_chars)) + " characters");
            return;
        }
        put_bounded_text(field, size, t);
    }
    // A dotted IPv4 address; anything else would send a device to a wrong address, so it is
    // refused rather than read as 255.255.255.255.
    Ipv4 ip(const char* key) {
        // On failure the address is 0, and the error already recorded makes the whole read fail.
        const std::string t = text(key);
        const auto v = parse_ipv4(t);
        if (!v) {
            fail(key, t.empty() ? std::string("no address") : "\"" + t + "\" is not a dotted IPv4 address");
            return 0;
        }
        return *v;
    }
    // Only the first failure is kept, so the message names the first bad key.
    void fail(const char* key, const std::string& why) {
        if (error_.empty()) error_ = "[" + section_ + "] " + key + ": " + why;
    }

  private:
    const IniDocument& doc_;
    std::string& error_;
    std::string section_;
};

// Mirrors write_delimiter. Each flag bit reads only its own key, and fields for clear bits keep
// their zeroed start values.
void read_delimiter(Reader& r, const Delimiter& d, bool new_layout) {
    if (new_layout) {
        d.flags = r.number<std::uint16_t>(d.type_key);
        if (d.flags & 0x1) d.timer = r.number<std::uint16_t>(d.timer_key);
        if (d.flags & 0x2) {
            d.len = r.number<std::uint8_t>(d.len_key);
            const std::string chars = r.text(d.chars_key);
            const std::string_view v(chars);
            // A position past the end gives an empty view, which settings_hex_byte turns into 0.
            const auto from = [&](std::size_t pos, std::size_t count = std::string_view::npos) {
                return pos < v.size() ? v.substr(pos, count) : std::string_view{};
            };
            if (d.len == 1) {
                d.char1 = settings_hex_byte(from(2));
            } else if (d.len == 2) {
                d.char2 = settings_hex_byte(from(4));
                d.char1 = settings_hex_byte(from(2, 2));
            }
        }
        if (d.flags & 0x4) d.max_bytes = r.number<std::uint16_t>(d.max_key);
        return;
    }
    // Kinds 4 and above read nothing more. Value then keeps its zero start, matching
    // write_delimiter, which writes only the type for them.
    d.kind = r.number<std::uint8_t>(d.type_key);
    if (d.kind >= 4) return;
    if (d.kind == 1) {
        d.value = r.number<std::uint16_t>(d.timer_key);
        return;
    }
    const std::string chars = r.text(d.chars_key);
    const std::string_view v(chars);
    const auto from = [&](std::size_t pos, std::size_t count = std::string_view::npos) {
        return pos < v.size() ? v.substr(pos, count) : std::string_view{};
    };
    // The inverse of the writer. Kind 2's single character goes to the second byte. For kind 3,
    // digits 2-3 go to the second byte and those from 4 on to the first, so "0x0d0a" gives 0x0D0A.
    if (d.kind == 2) {
        set_second_byte(d.value, settings_hex_byte(from(2)));
    } else if (d.kind == 3) {
        set_first_byte(d.value, settings_hex_byte(from(4)));
        set_second_byte(d.value, settings_hex_byte(from(2, 2)));
    }
    // Kind 0 has a characters line but stores nothing.
}

// Appends items to the extended link area, never past its end.
class ExtWriter {
  public:
    // Resets ext_len on construction, so each link read fills ext from the start.
    explicit ExtWriter(PortSettings& s) : s_(s) { s_.ext_len = 0; }
    void u8(std::uint8_t v) { byte(v); }
    // Values go in least significant byte first, the order le16_at and le32_at read.
    void u16(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void ip(Ipv4 v) {
        for (const std::uint8_t b : ipv4_octets(v))
            byte(b);
    }

  private:
    void byte(std::uint8_t b) {
        // Bytes past the end of ext are dropped, and ext_len stops at its size.
        if (s_.ext_len < sizeof s_.ext) s_.ext[s_.ext_len++] = b;
    }
    PortSettings& s_;
};

// Mirrors write_link. For the lu family it packs the values into ext in the order write_link reads
// them, so a server with port 4001 and no filter starts A1 0F 00 00 00 00 00.
void read_link(Reader& r, PortSettings& s, bool lu, int udp_groups) {
    s.link_mode = r.number<std::uint8_t>(key::link_mode);
    switch (s.link_mode) {
    case kLinkTcpServer:
        if (lu) {
            ExtWriter x(s);
            x.u16(r.number<std::uint16_t>(key::local_port));
            const auto flag = r.number<std::uint8_t>(key::filter_ip);
            x.u8(flag);
            // A zero address is still packed when the filter is off, so maximum connections stays
            // at bytes 7-10.
            x.ip(flag != 0 ? r.ip(key::filter_ip_address) : 0);
            x.u32(r.number<std::uint32_t>(key::max_connection));
        } else {
            s.link_port = r.number<std::uint16_t>(key::local_port);
            s.filter_ip = r.number<std::uint8_t>(key::filter_ip);
            if (s.filter_ip != 0) s.link_ip = r.ip(key::filter_ip_address);
        }
        // A missing VirtualCOM reads as 2.
        s.virtual_com = r.number<std::uint8_t>(key::virtual_com, 2);
        break;
    case kLinkTcpClient:
        if (lu) {
            ExtWriter x(s);
            x.ip(r.ip(key::destination_ip));
            x.u16(r.number<std::uint16_t>(key::destination_port));
            const auto flag = r.number<std::uint8_t>(key::enable_destination2);
            x.u8(flag);
            x.ip(flag != 0 ? r.ip(key::destination_ip2) : 0);
            // When the second destination is off, its address and port are packed as zeros to keep
            // the 13-byte layout.
            x.u16(flag != 0 ? r.number<std::uint16_t>(key::destination_port2) : 0);
        } else {
            s.link_ip = r.ip(key::destination_ip);
            s.link_port = r.number<std::uint16_t>(key::destination_port);
        }
        s.virtual_com = r.number<std::uint8_t>(key::virtual_com, 2);
        break;
    case kLinkUdp:
        if (lu) {
            ExtWriter x(s);
            x.u16(r.number<std::uint16_t>(key::local_port));
            for (int k = 1; k <= udp_groups; ++k) {
                const std::string n = dec(k);
                x.u8(r.number<std::uint8_t>(("EnableDestination" + n).c_str()));
                x.u16(r.number<std::uint16_t>(("DestinationPort" + n).c_str()));
                x.ip(r.ip(("DestinationIPFrom" + n).c_str()));
                x.ip(r.ip(("DestinationIPTo" + n).c_str()));
            }
        } else {
            s.udp_local_port = r.number<std::uint16_t>(key::local_port);
            s.link_ip = r.ip(key::destination_ip);
            s.link_port = r.number<std::uint16_t>(key::destination_port);
        }
        s.virtual_com = 2; // no virtual COM over UDP
        break;
    // An unknown mode reads nothing more, and the other link fields stay zero.
    default:
        break;
    }
}

} // namespace

// Port 3 gives "COM3Setting". Ports are numbered from 1.
std::string settings_port_section(int port) { return "COM" + dec(port) + "Setting"; }

int udp_destination_groups(const ModelCatalog& catalog, std::string_view model) {
    const std::int32_t n = catalog.lookup_model_int(model, kKeyUdpDestinations, kDefaultUdpDestinations);
    // A catalog value of -2 gives 0 groups; one above kMaxUdpDestinations gives
    // kMaxUdpDestinations.
    return std::clamp<std::int32_t>(n, 0, kMaxUdpDestinations);
}

// Accepts one or two hex digits in either case. Empty input or more than two characters gives 0,
// and any other character counts as digit 0: "0d" is 13, "A" is 10, "g1" is 1.
std::uint8_t settings_hex_byte(std::string_view digits) {
    if (digits.empty() || digits.size() > 2) return 0;
    unsigned v = 0;
    for (const char c : digits) {
        unsigned d = 0;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        v = v * 16 + d;
    }
    return static_cast<std::uint8_t>(v);
}

std::optional<IniDocument> settings_document(const SettingsFile& settings, std::string_view type_name,
                                             int udp_groups, std::string* error_out) {
    std::string error;
    const DeviceInfo& info = settings.info;
    // The port count is checked against both the limit and the list before anything is written, so
    // a mismatch produces no document.
    if (info.ports > kMaxSettingsFilePorts) {
        error = "a settings file holds at most 16 ports, not " + dec(info.ports);
    } else if (settings.ports.size() != info.ports) {
        error = "the settings of " + dec(info.ports) + " ports are needed, " + dec(static_cast<long long>(settings.ports.size())) +
                " were read";
    }
    IniDocument doc;
    if (error.empty()) {
        const bool lu = is_lu_family(type_name);
        // The group count is clamped, as udp_destination_groups does, so write_link stays within
        // the group range.
        udp_groups = std::clamp(udp_groups, 0, kMaxUdpDestinations);
        Writer w(doc, error);
        w.section(std::string(kSettingsInfoSection));
        w.text(key::model, info.model, sizeof info.model);
        w.ip(key::ip, info.ip);
        w.ip(key::netmask, info.netmask);
        w.ip(key::gateway, info.gateway);
        w.put(key::ports, dec(info.ports));
        w.text(key::snmp_name, info.snmp_name, sizeof info.snmp_name);
        w.text(key::snmp_contact, info.snmp_contact, sizeof info.snmp_contact);
        w.text(key::snmp_location, info.snmp_location, sizeof info.snmp_location);
        for (int p = 1; p <= info.ports; ++p) {
            // A copy, because serial_network and network_serial take a non-const PortSettings.
            PortSettings s = settings.ports[static_cast<std::size_t>(p - 1)];
            w.section(settings_port_section(p));
            // The reader holds the alias to what a device keeps; a longer one is not written
            // into a file that would then be refused.
            if (bounded_length(s.alias, sizeof s.alias) > kAliasChars)
                error = "[" + settings_port_section(p) + "] " + key::alias + ": the text holds more than " +
                        dec(static_cast<long long>(kAliasChars)) + " characters";
            // Once error holds the alias message, this and every later put write nothing.
            w.text(key::alias, s.alias, sizeof s.alias);
            w.put(key::type, dec(s.type));
            w.put(key::baud, dec(static_cast<std::int32_t>(s.baud)));
            w.put(key::data_bits, dec(s.data_bits));
            w.put(key::parity, dec(s.parity));
            w.put(key::stop_bits, dec(s.stop_bits));
            w.put(key::flow_control, dec(s.flow_control));
            // NewTypeDelimiter is written only when nonzero. A missing key reads as 0, the old
            // layout.
            const bool new_layout = s.new_delimiter != 0;
            if (new_layout) w.put(key::new_delimiter, dec(s.new_delimiter));
            write_delimiter(w, serial_network(s), new_layout);
            // The lu family writes both delimiter directions. Others write KeepSerialBuffer in
            // place of the second direction.
            if (lu)
                write_delimiter(w, network_serial(s), new_layout);
            else
                w.put(key::keep_serial_buffer, dec(s.keep_serial_buffer));
            w.put(key::link_mode, dec(s.link_mode));
            write_link(w, s, lu, udp_groups);
        }
    }
    if (!error.empty()) {
        if (error_out) *error_out = error;
        return std::nullopt;
    }
    return doc;
}

IniStatus write_settings_file(const std::filesystem::path& path, const SettingsFile& settings,
                              std::string_view type_name, const ModelCatalog& catalog) {
    std::string error;
    // The group count comes from the model named in the settings themselves.
    const auto doc = settings_document(settings, type_name,
                                       udp_destination_groups(catalog, bounded_text(settings.info.model,
                                                                                    sizeof settings.info.model)),
                                       &error);
    // Document errors are prefixed with the path. Save errors come back as ini::save reports them.
    if (!doc) return IniStatus::failure(path.string() + ": " + error);
    return ini::save(path, *doc);
}

std::optional<SettingsFile> settings_from_document(const IniDocument& doc, std::string_view target_type,
                                                   const ModelCatalog& catalog, std::string* error_out) {
    std::string error;
    Reader r(doc, error);
    SettingsFile f{};
    DeviceInfo& info = f.info;
    r.section(std::string(kSettingsInfoSection));
    // A missing info section is recorded as an error against Model. Later reads then fall back to
    // defaults, and their errors are not kept.
    if (!doc.has_section(kSettingsInfoSection)) r.fail(key::model, "the section is missing");
    r.text_into(key::model, info.model, sizeof info.model, kModelChars);
    info.ip = r.ip(key::ip);
    info.netmask = r.ip(key::netmask);
    info.gateway = r.ip(key::gateway);
    // Read as a plain int and checked against 0 to 16 before it is narrowed to std::uint8_t.
    const std::int32_t ports = doc.get_int(kSettingsInfoSection, key::ports, 0);
    if (ports < 0 || ports > kMaxSettingsFilePorts)
        r.fail(key::ports, dec(ports) + " is out of range (0 to 16)");
    r.text_into(key::snmp_name, info.snmp_name, sizeof info.snmp_name, kSnmpChars);
    r.text_into(key::snmp_contact, info.snmp_contact, sizeof info.snmp_contact, kSnmpChars);
    r.text_into(key::snmp_location, info.snmp_location, sizeof info.snmp_location, kSnmpChars);
    // The groups are those of the model the file was written for; the family is the target's.
    const int udp_groups = udp_destination_groups(catalog, bounded_text(info.model, sizeof info.model));
    const bool lu = is_lu_family(target_type);
    if (!r.failed()) {
        // The ports are read only when the info section had no error.
        info.ports = static_cast<std::uint8_t>(ports);
        f.ports.reserve(info.ports);
        // The loop stops at the first port that fails, so no half-read port is added.
        for (int p = 1; p <= ports && !r.failed(); ++p) {
            PortSettings s{};
            r.section(settings_port_section(p));
            r.text_into(key::alias, s.alias, sizeof s.alias, kAliasChars);
            s.type = r.number<std::uint8_t>(key::type);
            s.baud = r.number<std::uint32_t>(key::baud);
            s.data_bits = r.number<std::uint8_t>(key::data_bits);
            s.parity = r.number<std::uint8_t>(key::parity);
            s.stop_bits = r.number<std::uint8_t>(key::stop_bits);
            s.flow_control = r.number<std::uint8_t>(key::flow_control);
            s.new_delimiter = r.number<std::uint8_t>(key::new_delimiter);
            const bool new_layout = s.new_delimiter != 0;
            read_delimiter(r, serial_network(s), new_layout);
            if (lu) {
                read_delimiter(r, network_serial(s), new_layout);
                // The lu family has no KeepSerialBuffer key and always gets 2.
                s.keep_serial_buffer = 2;
            } else {
                s.keep_serial_buffer = r.number<std::uint8_t>(key::keep_serial_buffer);
            }
            // Reading the LinkMode key belongs to read_link, unlike write_link, whose caller
            // writes the key itself.
            read_link(r, s, lu, udp_groups);
            f.ports.push_back(s);
        }
    }
    if (r.failed()) {
        if (error_out) *error_out = error;
        return std::nullopt;
    }
    return f;
}

std::optional<SettingsFile> read_settings_file(const std::filesystem::path& path, std::string_view target_type,
                                               const ModelCatalog& catalog, std::string* error_out) {
    IniDocument doc;
    // Load errors are passed on as ini::load_existing reports them. Errors in the content get the
    // path prefix below.
    if (const IniStatus s = ini::load_existing(path, doc); !s) {
        if (error_out) *error_out = s.error;
        return std::nullopt;
    }
    std::string error;
    auto f = settings_from_document(doc, target_type, catalog, &error);
    if (!f && error_out) *error_out = path.string() + ": " + error;
    return f;
}

} // namespace nw
