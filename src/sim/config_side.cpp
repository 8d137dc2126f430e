/*
 * Simulates the device side of a configuration connection that carries Telnet com-port records.
 * handle_config_bytes appends each chunk to the connection's pending bytes and finds every
 * complete record: a start marker, a code at index 3, a payload and an IAC SE end. Device checks
 * login and routes each record to network, text or port handlers. Replies frames each answer into
 * the outcome and notes where it ends. State lasts between calls in SimDevice (settings),
 * ConfigLive (pending network values, per-port data for every link mode, counters) and
 * ConfigConnection (login, selected port, leftover bytes). initial_config must build ConfigLive
 * first, with one link entry per port.
 */
#include "config_side.h"

#include "config/record_framing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace nw::sim {

namespace {

// Unparsed bytes beyond this many are dropped and reported as an overflow.
constexpr std::size_t kMaxPending = 4096;
// Size of the two-LAN mode's data, used both when defaulting it and when storing a set.
constexpr std::size_t kModeFourBytes = 26;

using Bytes = std::vector<std::uint8_t>;

// Little-endian: 0x1234 becomes 34 12. Baud records, in contrast, are written high byte first.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_ip(Bytes& b, Ipv4 ip) {
    const auto o = ipv4_octets(ip);
    b.insert(b.end(), o.begin(), o.end());
}
// Reads the little-endian form put16 writes.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
Ipv4 get_ip(const std::uint8_t* p) {
    return make_ipv4(p[0], p[1], p[2], p[3]);
}

// Two lowercase hex digits per byte; for example 0A FF becomes "0aff".
std::string hex_of(const Bytes& b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t v : b) {
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 0xF]);
    }
    return out;
}

// Replies are framed by the core's record writer.
class Replies {
  public:
    Replies(Bytes& out, std::vector<std::size_t>& ends) : out_(out), ends_(ends) {}

    // Each reply is built in a 600-byte stack buffer under the code reply_code derives from the
    // request. When finish() reports zero bytes, nothing is appended and no end is noted.
    void record(std::uint8_t request_code, const Bytes& payload) {
        std::uint8_t buffer[600];
        RecordWriter w(buffer, sizeof buffer);
        w.begin(reply_code(request_code)).bytes(payload.data(), payload.size()).end();
        const std::size_t n = w.finish();
        out_.insert(out_.end(), buffer, buffer + n);
        // ends_ holds the offset just past each reply in out_, so the caller can split the reply
        // stream into records.
        if (n > 0) ends_.push_back(out_.size());
    }
    void u8(std::uint8_t request_code, std::uint8_t value) { record(request_code, {value}); }
    // A login outcome goes out under the login code with one letter as payload.
    void status(std::uint8_t letter) { record(CFG_LOGIN, {letter}); }
    // A text payload is the item byte, the characters and a terminating zero.
    void text(std::uint8_t item, const std::string& text) {
        Bytes payload{item};
        payload.insert(payload.end(), text.begin(), text.end());
        payload.push_back(0);
        record(CFG_TEXT_ITEM, payload);
    }

  private:
    Bytes& out_;
    std::vector<std::size_t>& ends_;
};

// The short layout is always 8 bytes. Server: local port, filter byte, address, zero. Client:
// address, port, two zeros. UDP: address, remote port, local port.
Bytes short_link(const SimPort& p, int mode) {
    Bytes b;
    if (mode == LINK_TCP_SERVER) {
        put16(b, p.link_port);
        b.push_back(p.filter_ip);
        put_ip(b, p.link_ip);
        b.push_back(0);
    } else if (mode == LINK_TCP_CLIENT) {
        put_ip(b, p.link_ip);
        put16(b, p.link_port);
        put16(b, 0);
    } else {
        put_ip(b, p.link_ip);
        put16(b, p.link_port);
        put16(b, p.udp_local_port);
    }
    return b;
}

// Extended sizes: server 2 + 1 + 4 + 4 = 11, client 4 + 2 + 1 + 4 + 2 = 13, UDP 2 plus 11 per
// group. Groups past the port's list are written from a default group.
Bytes extended_link(const SimPort& p, int mode, int groups) {
    Bytes b;
    if (mode == LINK_TCP_SERVER) {
        put16(b, p.link_port);
        b.push_back(p.filter_ip);
        put_ip(b, p.link_ip);
        put32(b, p.max_connections);
    } else if (mode == LINK_TCP_CLIENT) {
        put_ip(b, p.link_ip);
        put16(b, p.link_port);
        b.push_back(p.dest2_enabled ? 1 : 0);
        put_ip(b, p.dest2_ip);
        put16(b, p.dest2_port);
    } else {
        put16(b, p.udp_local_port);
        for (int g = 0; g < groups; ++g) {
            const SimUdpGroup group =
                static_cast<std::size_t>(g) < p.udp_groups.size() ? p.udp_groups[g] : SimUdpGroup{};
            b.push_back(group.enabled ? 1 : 0);
            put16(b, group.port);
            put_ip(b, group.from);
            put_ip(b, group.to);
        }
    }
    return b;
}

Bytes two_lan_default() {
    // First byte 2, everything else zero.
    Bytes b(kModeFourBytes, 0);
    b[0] = 2; // two LAN groups
    return b;
}

std::size_t extended_size(int mode, int groups) {
    // These sizes must stay in step with the layouts extended_link writes.
    return mode == LINK_TCP_SERVER   ? 11
           : mode == LINK_TCP_CLIENT ? 13
                                     : 2 + 11 * static_cast<std::size_t>(groups);
}

// Data of a set request in the layout this device keeps, converting between short and extended
// forms when the workstation sent the other one.
Bytes normalise_link(const SimDevice& d, const Bytes& held, int mode, const Bytes& sent) {
    // Two-LAN data is kept as sent, padded with zeros or cut to 26 bytes.
    if (mode == LINK_UDP_TWO_LAN) {
        Bytes b = sent;
        b.resize(kModeFourBytes, 0);
        return b;
    }
    // Exactly 8 bytes is read as the short form; any other length as the extended one.
    const bool short_sent = sent.size() == 8;
    // A device outside the Lu family keeps the short form. From an extended server or client form
    // it takes the leading fields, which share the short layout. From UDP it takes group 1, which
    // needs at least 13 bytes; otherwise the result is all zeros.
    if (!d.lu_family()) {
        if (short_sent) return sent;
        Bytes b(8, 0);
        if (mode == LINK_TCP_SERVER)
            std::copy_n(sent.begin(), std::min<std::size_t>(7, sent.size()), b.begin());
        if (mode == LINK_TCP_CLIENT)
            std::copy_n(sent.begin(), std::min<std::size_t>(6, sent.size()), b.begin());
        if (mode == LINK_UDP && sent.size() >= 13) {
            std::copy_n(sent.begin() + 5, 4, b.begin());     // first address of group 1
            std::copy_n(sent.begin() + 3, 2, b.begin() + 4); // its destination port
            std::copy_n(sent.begin(), 2, b.begin() + 6);     // local port
        }
        return b;
    }
    // A Lu device starts from its held data padded to the extended size, so fields the sent form
    // lacks keep their values.
    const std::size_t want = extended_size(mode, d.udp_groups);
    Bytes b = held;
    b.resize(want, 0);
    if (!short_sent) {
        if (mode == LINK_UDP) {
            // Whole groups only, at most the device's number of them.
            std::size_t n = sent.size() < 2 ? sent.size() : 2 + ((sent.size() - 2) / 11) * 11;
            n = std::min(n, want);
            Bytes out(sent.begin(), sent.begin() + static_cast<long>(n));
            return out.size() >= 2 ? out : b;
        }
        // A shorter server or client form overwrites only its leading bytes and leaves the held
        // tail.
        std::copy_n(sent.begin(), std::min(want, sent.size()), b.begin());
        return b;
    }
    // Short to extended: server and client copy their common leading fields and keep the held
    // maximum connections or second destination.
    if (mode == LINK_TCP_SERVER) std::copy_n(sent.begin(), 7, b.begin());
    if (mode == LINK_TCP_CLIENT) std::copy_n(sent.begin(), 6, b.begin());
    // A short UDP form fills group 1: the local port from short bytes 6–7, enabled, the port from
    // bytes 4–5, and its address as both the from and to addresses. Later groups keep their held
    // values.
    if (mode == LINK_UDP) {
        std::copy_n(sent.begin() + 6, 2, b.begin()); // local port
        b[2] = 1;
        std::copy_n(sent.begin() + 4, 2, b.begin() + 3);
        std::copy_n(sent.begin(), 4, b.begin() + 5);
        std::copy_n(sent.begin(), 4, b.begin() + 9);
    }
    return b;
}

Bytes link_reply(const SimDevice& d, int mode, const Bytes& data) {
    Bytes payload;
    payload.reserve(data.size() + 2);
    // The reply is the mode byte followed by that mode's data.
    payload.push_back(static_cast<std::uint8_t>(mode));
    payload.insert(payload.end(), data.begin(), data.end());
    // The Lu family's server and client replies carry one more byte after their data.
    if (d.lu_family() && (mode == LINK_TCP_SERVER || mode == LINK_TCP_CLIENT)) payload.push_back(0);
    return payload;
}

std::string cut(const std::string& text, std::size_t n) {
    // A text shorter than n comes back unchanged.
    return text.substr(0, n);
}
// What a faulty device echoes instead of a text: one character short.
std::string altered(const std::string& text) {
    // An empty text echoes as "?", so the echo still differs from what was stored.
    return text.empty() ? "?" : text.substr(0, text.size() - 1);
}

// Ten bytes: flags and timer little-endian, then length, two characters, a zero byte and the
// maximum byte count.
void delimiter_block(Bytes& b, std::uint16_t flags, std::uint16_t timer, std::uint8_t len, std::uint8_t c1,
                     std::uint8_t c2, std::uint16_t max_bytes) {
    put16(b, flags);
    put16(b, timer);
    b.push_back(len);
    b.push_back(c1);
    b.push_back(c2);
    b.push_back(0);
    put16(b, max_bytes);
}

Bytes sn_block(const SimPort& p) {
    Bytes b;
    delimiter_block(b, p.sn_flags, p.sn_timer, p.sn_len, p.sn_char1, p.sn_char2, p.sn_max_bytes);
    return b;
}
Bytes ns_block(const SimPort& p) {
    Bytes b;
    delimiter_block(b, p.ns_flags, p.ns_timer, p.ns_len, p.ns_char1, p.ns_char2, p.ns_max_bytes);
    return b;
}

// Reads the layout delimiter_block writes, skipping the zero at byte 7; the caller must pass all
// 10 bytes.
void store_block(const Bytes& payload, std::uint16_t& flags, std::uint16_t& timer, std::uint8_t& len,
                 std::uint8_t& c1, std::uint8_t& c2, std::uint16_t& max_bytes) {
    flags = get16(&payload[0]);
    timer = get16(&payload[2]);
    len = payload[4];
    c1 = payload[5];
    c2 = payload[6];
    max_bytes = get16(&payload[8]);
}

Bytes old_delimiter(std::uint8_t kind, std::uint16_t value) {
    // The old form is three bytes: the kind, then the value little-endian.
    Bytes b{kind};
    put16(b, value);
    return b;
}

// One per handle_config_bytes call; all lasting state lives behind its references, and
// network_applied tells the caller whether an apply took effect.
class Device {
  public:
    Device(SimDevice& d, ConfigLive& live, ConfigConnection& c, bool echo_differs, Bytes& out,
           std::vector<std::size_t>& ends)
        : d_(d), live_(live), c_(c), differs_(echo_differs), r_(out, ends) {}

    bool network_applied = false;

    void handle(std::uint8_t code, const Bytes& payload) {
        // Every login record resets the login. The password is compared byte for byte with no
        // terminator removed, so a wrong password after a good one logs the connection out.
        if (code == CFG_LOGIN) {
            const std::string given(payload.begin(), payload.end());
            c_.login_seen = true;
            c_.logged_in = given == d_.password;
            ++(c_.logged_in ? live_.counts.logins : live_.counts.refused);
            r_.status(c_.logged_in ? 'S' : 'F');
            return;
        }
        // After a refused login (or without one) every record is answered with a refusal.
        if (!c_.logged_in) {
            r_.status('F');
            return;
        }
        switch (code) {
        case CFG_SELECT_PORT:
            // Ports count from 1. Any other value, or a payload that is not one byte, selects port
            // 0, and later port records go unanswered. The select itself gets no reply.
            c_.port =
                payload.size() == 1 && payload[0] >= 1 && payload[0] <= d_.ports.size() ? payload[0] : 0;
            return;
        case CFG_APPLY_NETWORK:
            apply_network();
            return;
        case CFG_NETWORK_VALUE:
            network_value(payload);
            return;
        case CFG_TEXT_ITEM:
            // The alias item is per port and falls through to the port records; the other text
            // items belong to the whole device.
            if (!payload.empty() && payload[0] != TEXT_ALIAS) {
                device_text(payload);
                return;
            }
            break;
        default:
            break;
        }
        if (c_.port == 0) return; // records for a port the device does not have go unanswered
        // Ports and live_.links are indexed together.
        port_record(code, payload, d_.ports[static_cast<std::size_t>(c_.port - 1)],
                    live_.links[static_cast<std::size_t>(c_.port - 1)]);
    }

  private:
    void apply_network() {
        PendingNetwork& p = live_.pending;
        // Nothing pending means no change, and network_applied stays false.
        if (!p.ip && !p.gateway && !p.netmask) return;
        // A zero address or netmask is not applied, but a zero gateway is; every pending value is
        // cleared afterwards.
        if (p.ip && *p.ip != 0) d_.ip = *p.ip;
        if (p.gateway) d_.gateway = *p.gateway;
        if (p.netmask && *p.netmask != 0) d_.netmask = *p.netmask;
        p = {};
        network_applied = true;
    }

    void network_value(const Bytes& payload) {
        // The payload is one item byte followed by four address bytes; other lengths go
        // unanswered.
        if (payload.size() != 5) return;
        const std::uint8_t item = payload[0];
        if (item > NET_NETMASK) return;
        Ipv4 value = get_ip(&payload[1]);
        std::optional<Ipv4>* slot = item <= 1   ? &live_.pending.ip
                                    : item <= 3 ? &live_.pending.gateway
                                                : &live_.pending.netmask;
        const Ipv4 current = item <= 1 ? d_.ip : item <= 3 ? d_.gateway : d_.netmask;
        // Odd items set and even items get. A get reports the device's value, not a pending one,
        // and is answered under the odd item. Example: item 2 reads the gateway and replies as
        // item 3.
        const bool set = item % 2 == 1;
        if (set)
            *slot = value; // a set waits for the apply record
        else
            value = current;
        if (differs_ && set) {
            auto o = ipv4_octets(value);
            value = make_ipv4(o[0], o[1], o[2], static_cast<std::uint8_t>(o[3] ^ 1));
        }
        Bytes reply{static_cast<std::uint8_t>(item | 1)};
        put_ip(reply, value);
        r_.record(CFG_NETWORK_VALUE, reply);
    }

    // SNMP texts and the password.
    void device_text(const Bytes& payload) {
        const std::uint8_t item = payload[0];
        std::string text;
        // The text runs from byte 1 to the first zero or the end; a payload of one byte gives an
        // empty text.
        if (payload.size() >= 2) {
            const auto zero = std::find(payload.begin() + 1, payload.end(), 0);
            text.assign(payload.begin() + 1, zero);
        }
        // Items up to 3 address the name, up to 5 the location, the rest the contact.
        std::string* field = item <= 3 ? &d_.snmp_name : item <= 5 ? &d_.snmp_location : &d_.snmp_contact;
        switch (item) {
        case TEXT_GET_SNMP_NAME:
        case TEXT_GET_SNMP_LOCATION:
        case TEXT_GET_SNMP_CONTACT:
            // A get is answered under the item one above it.
            r_.text(static_cast<std::uint8_t>(item + 1), *field);
            return;
        case TEXT_SNMP_NAME:
        case TEXT_SNMP_LOCATION:
        case TEXT_SNMP_CONTACT:
            *field = cut(text, 16);
            r_.text(item, differs_ ? altered(*field) : *field);
            return;
        case TEXT_NEW_PASSWORD:
            d_.password = cut(text, 20);
            ++live_.counts.password_changes;
            r_.text(item, differs_ ? altered(d_.password) : d_.password);
            return;
        default:
            return;
        }
    }

    void port_record(std::uint8_t code, const Bytes& payload, SimPort& p, PortLinkData& link) {
        const bool lu = d_.lu_family();
        const bool zema = d_.zema_family();
        // One-byte settings: zero is a query and changes nothing, and a nonzero value is stored
        // only if accept allows it. The reply always carries the current value; other payload
        // sizes go unanswered.
        const auto one = [&](std::uint8_t& field, auto accept) {
            if (payload.size() != 1) return;
            if (payload[0] != 0 && accept(payload[0])) field = payload[0];
            r_.u8(code, field);
        };
        const auto any = [](std::uint8_t) { return true; };
        switch (code) {
        case CFG_BAUD: {
            if (payload.size() != 4) return;
            // Baud arrives high byte first; for example 00 01 C2 00 is 115200. Zero is a query,
            // and differing echoes send the stored rate plus 1.
            const std::uint32_t v = (std::uint32_t{payload[0]} << 24) | (std::uint32_t{payload[1]} << 16) |
                                    (std::uint32_t{payload[2]} << 8) | payload[3];
            if (v != 0) p.baud = v;
            const std::uint32_t echo = differs_ && v != 0 ? p.baud + 1 : p.baud;
            r_.record(CFG_BAUD, {static_cast<std::uint8_t>(echo >> 24), static_cast<std::uint8_t>(echo >> 16),
                                 static_cast<std::uint8_t>(echo >> 8), static_cast<std::uint8_t>(echo)});
            return;
        }
        case CFG_DATA_SIZE:
            one(p.data_bits, any);
            return;
        case CFG_PARITY:
            one(p.parity, any);
            return;
        case CFG_STOP_SIZE:
            one(p.stop_bits, any);
            return;
        case CFG_FLOW_CONTROL:
            one(p.flow_control, [](std::uint8_t v) { return v <= 3; });
            return;
        case CFG_INTERFACE_TYPE:
            one(p.type, any);
            return;
        case CFG_VIRTUAL_COM:
            one(p.virtual_com, [](std::uint8_t v) { return v <= 2; });
            return;
        case CFG_KEEP_BUFFER:
            one(p.keep_serial_buffer, [](std::uint8_t v) { return v <= 2; });
            return;
        case CFG_LAN_PORT:
            // Only the Zema family answers; other devices leave the record unanswered.
            if (zema) one(p.lan_port, [](std::uint8_t v) { return v <= 2; });
            return;
        case CFG_TEXT_ITEM: {
            if (payload.size() < 2) return;
            const auto zero = std::find(payload.begin() + 1, payload.end(), 0);
            // The alias needs at least one character byte and is cut to 6 characters.
            p.alias = cut(std::string(payload.begin() + 1, zero), 6);
            r_.text(TEXT_ALIAS, differs_ ? altered(p.alias) : p.alias);
            return;
        }
        case CFG_SN_DELIMITER:
        case CFG_NS_DELIMITER: {
            const bool sn = code == CFG_SN_DELIMITER;
            // Ten bytes set the block; any other length is a query, answered only by ports on the
            // new delimiter style.
            if (payload.size() == 10) {
                if (sn)
                    store_block(payload, p.sn_flags, p.sn_timer, p.sn_len, p.sn_char1, p.sn_char2,
                                p.sn_max_bytes);
                else
                    store_block(payload, p.ns_flags, p.ns_timer, p.ns_len, p.ns_char1, p.ns_char2,
                                p.ns_max_bytes);
            } else if (!p.new_delimiter) {
                return; // a device with the old style only does not know the question
            }
            r_.record(code, sn ? sn_block(p) : ns_block(p));
            return;
        }
        case CFG_SN_DELIMITER_OLD:
        case CFG_NS_DELIMITER_OLD: {
            const bool sn = code == CFG_SN_DELIMITER_OLD;
            // Three bytes are required, and the NS form exists only on Lu devices. A zero kind is
            // a query.
            if (payload.size() != 3 || (!sn && !lu)) return;
            std::uint8_t& kind = sn ? p.sn_delim_kind : p.ns_delim_kind;
            std::uint16_t& value = sn ? p.sn_delim_value : p.ns_delim_value;
            if (payload[0] != 0) {
                kind = payload[0];
                value = get16(&payload[1]);
            }
            r_.record(code, old_delimiter(kind, value));
            return;
        }
        case CFG_LINK_MODE:
            link_record(payload, p, link);
            return;
        case CFG_GET_ALL:
            everything(p, link);
            return;
        default:
            return;
        }
    }

    void link_record(const Bytes& payload, SimPort& p, PortLinkData& link) {
        if (payload.empty()) return;
        const int mode = payload[0];
        // A query code maps to its stored mode by subtracting 4 and reports that mode's data
        // without switching the port's mode.
        if (mode >= LINK_QUERY_TCP_SERVER && mode <= LINK_QUERY_UDP) {
            const int stored = mode - 4;
            r_.record(CFG_LINK_MODE, link_reply(d_, stored, link.by_mode[static_cast<std::size_t>(stored)]));
            return;
        }
        // A set needs data after the mode byte. A bare mode or an unknown one just reports the
        // current mode's data.
        const bool set = mode >= LINK_TCP_SERVER && mode <= LINK_UDP_TWO_LAN && payload.size() > 1;
        if (set) {
            const Bytes sent(payload.begin() + 1, payload.end());
            auto& held = link.by_mode[static_cast<std::size_t>(mode)];
            held = normalise_link(d_, held, mode, sent);
            p.link_mode = static_cast<std::uint8_t>(mode);
        }
        Bytes data = link.by_mode[p.link_mode];
        // With differing echoes a set's reply flips the low bit of the second data byte.
        if (differs_ && set && data.size() >= 2) data[1] ^= 0x01;
        r_.record(CFG_LINK_MODE, link_reply(d_, p.link_mode, data));
    }

    // Answers a get-all with one reply per setting in a fixed order. family_replies_only limits
    // the old NS delimiter to Lu devices and the LAN port to Zema devices.
    void everything(const SimPort& p, const PortLinkData& link) {
        r_.record(CFG_BAUD, {static_cast<std::uint8_t>(p.baud >> 24), static_cast<std::uint8_t>(p.baud >> 16),
                             static_cast<std::uint8_t>(p.baud >> 8), static_cast<std::uint8_t>(p.baud)});
        r_.u8(CFG_DATA_SIZE, p.data_bits);
        r_.u8(CFG_PARITY, p.parity);
        r_.u8(CFG_STOP_SIZE, p.stop_bits);
        r_.u8(CFG_FLOW_CONTROL, p.flow_control);
        r_.text(TEXT_ALIAS, p.alias);
        r_.u8(CFG_INTERFACE_TYPE, p.type);
        r_.u8(CFG_INTERFACE_CAPS, p.type_caps);
        r_.record(CFG_LINK_MODE, link_reply(d_, p.link_mode, link.by_mode[p.link_mode]));
        Bytes word;
        put16(word, p.extra_word);
        r_.record(CFG_EXTRA_WORD, word);
        // A port on the new style reports the old-style fields as zero.
        r_.record(CFG_SN_DELIMITER_OLD,
                  p.new_delimiter ? old_delimiter(0, 0) : old_delimiter(p.sn_delim_kind, p.sn_delim_value));
        const bool all = !d_.family_replies_only;
        if (all || d_.lu_family())
            r_.record(CFG_NS_DELIMITER_OLD, p.new_delimiter
                                                ? old_delimiter(0, 0)
                                                : old_delimiter(p.ns_delim_kind, p.ns_delim_value));
        r_.u8(CFG_KEEP_BUFFER, p.keep_serial_buffer);
        r_.u8(CFG_VIRTUAL_COM, p.virtual_com);
        if (all || d_.zema_family()) r_.u8(CFG_LAN_PORT, p.lan_port);
    }

    SimDevice& d_;
    ConfigLive& live_;
    ConfigConnection& c_;
    bool differs_;
    Replies r_;
};

// The end of the record that starts at 0, as a device finds it: neither side escapes 0xFF, so a
// record whose code (or link mode) fixes its length ends there, and one of unknown length at the
// first IAC SE. Either way the next record or the end of the received bytes must follow it;
// otherwise its rest is still coming.
// A record of a length that fits nothing ends at its first IAC SE once the next record follows
// that, and is then ignored by its handler.
std::optional<std::size_t> record_end(const Bytes& b) {
    // A length found from the code at index 3 counts only when the end of the bytes or another IAC
    // follows its IAC SE. Otherwise the first IAC SE directly followed by IAC SB ends the record.
    // Neither found means wait for more bytes.
    const std::size_t end = find_payload_end(b.data(), b.size(), 3);
    if (end != kNoRecordEnd && (end + 2 == b.size() || b[end + 2] == kIac)) return end;
    for (std::size_t j = 4; j + 3 < b.size(); ++j)
        if (b[j] == kIac && b[j + 1] == kSe && b[j + 2] == kIac && b[j + 3] == kSb) return j;
    return std::nullopt;
}

} // namespace

// Builds per-port data for the server, client and UDP modes. The port's current mode takes its own
// settings. Other modes start blank: the server keeps the port's link_port, and UDP takes a
// default port's local port. Lu devices use the extended layout, others the short one.
ConfigLive initial_config(const SimDevice& d) {
    ConfigLive live;
    for (const SimPort& p : d.ports) {
        PortLinkData link;
        for (int mode = LINK_TCP_SERVER; mode <= LINK_UDP; ++mode) {
            SimPort source = p;
            if (mode != p.link_mode) {
                // Modes the port is not in start from empty data with the usual local port.
                const SimPort blank;
                source.link_ip = 0;
                source.filter_ip = 0;
                source.link_port = mode == LINK_TCP_SERVER ? p.link_port : 0;
                source.udp_local_port = blank.udp_local_port;
            }
            link.by_mode[static_cast<std::size_t>(mode)] =
                d.lu_family() ? extended_link(source, mode, d.udp_groups) : short_link(source, mode);
        }
        link.by_mode[LINK_UDP_TWO_LAN] = two_lan_default();
        live.links.push_back(std::move(link));
    }
    return live;
}

ConfigOutcome handle_config_bytes(SimDevice& device, ConfigLive& live, ConfigConnection& connection,
                                  const std::uint8_t* data, std::size_t length, bool echo_differs) {
    ConfigOutcome outcome;
    Bytes& pending = connection.pending;
    pending.insert(pending.end(), data, data + length);
    Device handler(device, live, connection, echo_differs, outcome.reply, outcome.record_ends);
    // Handles at most 1024 records per call; any more wait in pending for the next call.
    for (int guard = 0; guard < 1024; ++guard) {
        // Skip anything before the next record start.
        std::size_t start = 0;
        while (start + 2 < pending.size() &&
               !(pending[start] == kIac && pending[start + 1] == kSb && pending[start + 2] == kComPortOption))
            ++start;
        // Without a full start marker, only the last two bytes are kept, since they may begin one;
        // fewer than three bytes are kept whole.
        if (start + 2 >= pending.size()) {
            // Keep what could be the beginning of a record.
            pending.erase(pending.begin(),
                          pending.begin() + static_cast<long>(std::min(start, pending.size())));
            break;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(start));
        const auto end = record_end(pending);
        // An incomplete record stays in pending for the next call.
        if (!end) break;
        const std::uint8_t code = pending[3];
        const Bytes payload(pending.begin() + 4, pending.begin() + static_cast<long>(*end));
        // Removes the record and its two-byte IAC SE end.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(*end + 2));
        handler.handle(code, payload);
        ++outcome.records;
    }
    // Requests count once per call that handled any record, not once per record.
    if (outcome.records > 0) ++live.counts.requests;
    outcome.network_applied = handler.network_applied;
    // Checked after parsing, so only bytes still unmatched count toward the limit.
    if (pending.size() > kMaxPending) {
        outcome.overflow = true;
        pending.clear();
    }
    return outcome;
}

nlohmann::json port_state_json(const SimDevice& d, const ConfigLive& live, int port) {
    // A port outside either list gives JSON null; link data is hex per mode, keyed by the mode's
    // number.
    if (port < 1 || static_cast<std::size_t>(port) > d.ports.size() ||
        static_cast<std::size_t>(port) > live.links.size())
        return nullptr;
    const SimPort& p = d.ports[static_cast<std::size_t>(port - 1)];
    const PortLinkData& link = live.links[static_cast<std::size_t>(port - 1)];
    nlohmann::json links = nlohmann::json::object();
    for (int mode = LINK_TCP_SERVER; mode <= LINK_UDP_TWO_LAN; ++mode)
        links[std::to_string(mode)] = hex_of(link.by_mode[static_cast<std::size_t>(mode)]);
    return {{"type", p.type},
            {"type_caps", p.type_caps},
            {"baud", p.baud},
            {"data_bits", p.data_bits},
            {"stop_bits", p.stop_bits},
            {"parity", p.parity},
            {"flow_control", p.flow_control},
            {"keep_serial_buffer", p.keep_serial_buffer},
            {"virtual_com", p.virtual_com},
            {"extra_word", p.extra_word},
            {"alias", p.alias},
            {"lan_port", p.lan_port},
            {"sn_delim_kind", p.sn_delim_kind},
            {"sn_delim_value", p.sn_delim_value},
            {"ns_delim_kind", p.ns_delim_kind},
            {"ns_delim_value", p.ns_delim_value},
            {"new_delimiter", p.new_delimiter},
            {"sn_flags", p.sn_flags},
            {"sn_timer", p.sn_timer},
            {"sn_len", p.sn_len},
            {"sn_char1", p.sn_char1},
            {"sn_char2", p.sn_char2},
            {"sn_max_bytes", p.sn_max_bytes},
            {"ns_flags", p.ns_flags},
            {"ns_timer", p.ns_timer},
            {"ns_len", p.ns_len},
            {"ns_char1", p.ns_char1},
            {"ns_char2", p.ns_char2},
            {"ns_max_bytes", p.ns_max_bytes},
            {"link_mode", p.link_mode},
            {"link_data", links}};
}

DataLink data_link(const SimDevice& device, const ConfigLive& live, int port) {
    if (port < 1 || static_cast<std::size_t>(port) > device.ports.size() ||
        static_cast<std::size_t>(port) > live.links.size())
        return {};
    const int mode = device.ports[static_cast<std::size_t>(port - 1)].link_mode;
    // Only server and client modes give a link; fields that data too short cannot supply keep
    // their defaults.
    if (mode != LINK_TCP_SERVER && mode != LINK_TCP_CLIENT) return {};
    const Bytes& data = live.links[static_cast<std::size_t>(port - 1)].by_mode[static_cast<std::size_t>(mode)];
    DataLink out;
    out.mode = mode;
    // Both layouts of each mode start alike: the server's local port; the client's address and port.
    if (mode == LINK_TCP_SERVER && data.size() >= 2) out.port = get16(data.data());
    if (mode == LINK_TCP_CLIENT && data.size() >= 6) {
        out.ip = get_ip(data.data());
        out.port = get16(data.data() + 4);
    }
    return out;
}

} // namespace nw::sim
