/*
 * Runs the configuration exchanges with one device over a RequestReply link. Each public function
 * clears a report through ReportSlot, opens a Session (the connection plus the device's resolved
 * configuration type), connects, and then sends one or more requests on that connection.
 * Session::exchange hands each reply block to a parser from the codec until the seen mask holds
 * the expected bits, a refusal arrives or a malformed record appears. The port-setting functions
 * first read the current settings on the connection, so later requests there can go without a
 * login and can be judged against that read. unconfirmed_fields then compares what was wanted with
 * what the device echoed.
 */
#include "config/config_exchanges.h"

#include "platform/log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace nw {

namespace {

// The delimiter request counts as answered only when both new-style blocks came back.
constexpr std::uint32_t kBothNewDelimiters = seen::sn_delimiter | seen::ns_delimiter;

// The stored password may fill its array with no terminating zero; strnlen keeps the view inside
// the array.
std::string_view password_of(const DeviceRecord& device) {
    return {device.password, strnlen(device.password, sizeof device.password)};
}

std::string_view text_of(const char* text, std::size_t size) {
    return {text, strnlen(text, size)};
}

// One connection to the device's configuration port, with its configuration type resolved.
struct Session {
    // The initializers of lu and zema read type, which works only because type is declared before
    // them; reordering the fields would break this.
    Session(const DeviceRecord& device, const ConfigContext& context, ExchangeReport& report)
        : device(device), report(report), link(context.timings),
          type(resolve_config_type(device, context.catalog)), lu(is_lu_family(type)),
          zema(is_zema_family(type)) {}
    // Runs on every return path, including early failures, so the report always gets the link's
    // quiet-wait count.
    ~Session() { report.quiet_waits = link.quiet_waits(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // greeting_max bounds how much of the device's greeting is read before the first request.
    bool connect(std::size_t greeting_max = kReceiveBlock) {
        report.connected =
            link.connect(device.ip, config_port(type), RequestReply::Connect::retry, greeting_max);
        report.connect_failure = link.channel().connect_failure();
        return report.connected;
    }

    // Sends a request and hands reply blocks to `parse` (which returns the status letter it found,
    // or 'U') until `mask` holds every bit of `expected`. A refused login ends the wait at once:
    // nothing else is coming.
    bool exchange(const std::uint8_t* request, std::size_t length, std::uint32_t& mask,
                  std::uint32_t expected,
                  const std::function<std::uint8_t(std::uint8_t*, std::size_t)>& parse) {
        // A failed send leaves report.sent false, which exchange_link_settings checks.
        if (!link.send(request, length)) return false;
        report.sent = true;
        // The callback returns true to stop collecting; each status letter goes to the channel,
        // but the report keeps the first one.
        const auto end = link.collect([&](std::uint8_t* block, std::size_t n) {
            const std::uint8_t status = parse(block, n);
            if (status != kStatusUnknown) {
                link.channel().last_status = status;
                if (report.status == kStatusUnknown) report.status = status;
            }
            // A malformed record ends the wait too: nothing read with it is used.
            if (mask_complete(mask, expected) || !mask_consistent(mask)) return true;
            // Any letter other than 'S', such as 'F', stops the wait.
            return status != kStatusUnknown && status != kStatusAccepted;
        });
        if (end == RequestReply::ReadEnd::closed) report.peer_closed = true;
        // Mask and expected are stored even on failure; set_port_settings judges the read's
        // consistency from report.seen.
        report.seen = mask;
        report.expected = expected;
        if (!mask_consistent(mask))
            log_line(LogCategory::config, "reply of %s holds a malformed record: not used",
                     format_ipv4(device.ip).c_str());
        return mask_complete(mask, expected) && mask_consistent(mask);
    }

    // The first request of the port exchanges: login, select the port, ask for all its settings.
    bool read_port(std::uint8_t port, PortSettings& current) {
        std::uint8_t request[kMaxRequest];
        const std::size_t length = build_get_port(password_of(device), port, request, sizeof request);
        // The parser lambda captures this same mask by reference, so exchange sees each bit as
        // parse_port_reply sets it.
        std::uint32_t mask = 0;
        return exchange(
            request, length, mask, expected_get_port_mask(lu, zema),
            [&](std::uint8_t* b, std::size_t n) { return parse_port_reply(b, n, mask, current); });
    }

    // Session holds references, so the device record and the report must outlive it.
    const DeviceRecord& device;
    ExchangeReport& report;
    RequestReply link;
    std::string type;
    bool lu;
    bool zema;
};

// The caller's report when it asked for one, else a local one; cleared either way.
struct ReportSlot {
    // local is declared before report, so it exists when report binds to it; the assignment clears
    // whichever report is used.
    explicit ReportSlot(ExchangeReport* out) : report(out ? *out : local) { report = {}; }
    ExchangeReport local;
    ExchangeReport& report;
};

// The exchanges that only read device information: login, one request, one kind of reply.
std::optional<DeviceInfo> read_info(const DeviceRecord& device, const ConfigContext& context,
                                    ExchangeReport& report,
                                    std::size_t (*build)(std::string_view, std::uint8_t*, std::size_t),
                                    std::uint32_t expected,
                                    std::uint8_t (*parse)(const std::uint8_t*, std::size_t, std::uint32_t&,
                                                          DeviceInfo&)) {
    Session session(device, context, report);
    if (!session.connect()) return std::nullopt;
    std::uint8_t request[kMaxRequest];
    // The request builder is passed in, so the only difference between the info readers is this
    // builder and the parser.
    const std::size_t length = build(password_of(device), request, sizeof request);
    DeviceInfo info{};
    std::uint32_t mask = 0;
    const bool ok = session.exchange(request, length, mask, expected,
                                     [&](std::uint8_t* b, std::size_t n) { return parse(b, n, mask, info); });
    // Closed before the result is checked, so both outcomes release the connection.
    session.link.close();
    if (!ok) return std::nullopt;
    return info;
}

// Ports are counted from 1 and later narrowed to one byte; for example 256 would otherwise become
// 0.
bool valid_port(int port) {
    return port >= 1 && port <= 255;
}

// Each text is compared only up to its terminator or its array size, so bytes after a terminator
// do not matter.
bool texts_equal(const DeviceInfo& a, const DeviceInfo& b) {
    return text_of(a.snmp_name, sizeof a.snmp_name) == text_of(b.snmp_name, sizeof b.snmp_name) &&
           text_of(a.snmp_location, sizeof a.snmp_location) ==
               text_of(b.snmp_location, sizeof b.snmp_location) &&
           text_of(a.snmp_contact, sizeof a.snmp_contact) == text_of(b.snmp_contact, sizeof b.snmp_contact);
}

} // namespace

std::optional<PortSettings> get_port_settings(const DeviceRecord& device, int port,
                                              const ConfigContext& context, ExchangeReport* report_out) {
    // The report is cleared before the port check, so an invalid port still leaves a cleared
    // report.
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    if (!valid_port(port)) return std::nullopt;
    Session session(device, context, report);
    if (!session.connect()) return std::nullopt;

    PortSettings settings{};
    const auto port_byte = static_cast<std::uint8_t>(port);
    const bool complete = session.read_port(port_byte, settings);

    // The delimiters follow on the same connection, whatever the first request gave. A device
    // without the new-style blocks answers only the login, so the first block decides (the rest
    // of a block cut inside a record is still read). A port on the new style reports its old-style
    // kind as 0; its blocks are waited for until they came or a wait times out, as a device may
    // send the login's answer and each block in segments of their own.
    std::uint8_t request[kMaxRequest];
    const std::size_t length = build_get_delimiters(password_of(device), port_byte, request, sizeof request);
    if (session.link.send(request, length)) {
        std::uint32_t mask = 0;
        // True only when the first read completed and reported the old-style kind 0; it chooses
        // the collect arguments the comment above describes.
        const bool new_style_expected = complete && settings.sn_delim_kind == 0;
        session.link.collect(
            [&](std::uint8_t* b, std::size_t n) {
                parse_delimiter_reply(b, n, mask, settings);
                return mask_complete(mask, kBothNewDelimiters);
            },
            new_style_expected ? 1 : context.timings.read_attempts, !new_style_expected);
        // With only one block back, new_delimiter keeps whatever the earlier parsing left in it.
        if (mask_complete(mask, kBothNewDelimiters)) settings.new_delimiter = 1;
    }
    session.link.close();
    // The delimiter request still went out, but an incomplete first read discards everything.
    if (!complete) return std::nullopt;
    return settings;
}

// Decides from the current type caps whether the type record goes out. Equal types never do. With
// caps 0x5 any change does. With 0x1 alone, 2 to 4 is skipped because both types are two-wire,
// while 2 to 1 is sent. With 0x4 alone, it is sent unless the current type is 1.
bool should_send_type(const PortSettings& wanted, const PortSettings& current) {
    if (wanted.type == current.type) return false;
    const bool bit0 = current.type_caps & 0x1;
    const bool bit2 = current.type_caps & 0x4;
    const auto two_wire = [](std::uint8_t t) { return t == 2 || t == 4; };
    if (bit0 && bit2) return true;
    if (bit0) return !(two_wire(wanted.type) && two_wire(current.type));
    if (bit2) return current.type != 1;
    return false;
}

// Modifies *wanted (type caps, cleared delimiter fields, virtual COM default, ext_len) and fills
// *reported even on failure. It returns true only when the login was accepted and every expected
// echo arrived.
bool set_port_settings(const DeviceRecord& device, int port, PortSettings* wanted,
                       const ConfigContext& context, ExchangeReport* report_out, PortSettings* reported) {
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    // Checked before the Session exists, so an invalid call opens no connection.
    if (wanted == nullptr || !valid_port(port)) return false;
    Session session(device, context, report);
    const auto port_byte = static_cast<std::uint8_t>(port);
    PortSettings current{};
    bool complete = false;
    // The settings go out after a read that came incomplete (a device that refuses the password
    // refuses them too, and says so), but never after one that was inconsistent: what is decided
    // from it (the type record, the echoes' base) would be a guess about the device's state.
    const bool connected = session.connect();
    // report.seen is the mask of the read just made, because exchange stores it; an incomplete but
    // consistent read still lets the settings go out.
    const bool read_ok = connected && (session.read_port(port_byte, current) || mask_consistent(report.seen));
    if (connected && !read_ok) {
        log_line(LogCategory::config, "set port %d of %s: the current settings read inconsistent, nothing sent",
                 port, format_ipv4(device.ip).c_str());
        session.link.close();
    }
    if (read_ok) {
        // report.status holds the first letter seen, so the later echo exchange cannot change this
        // value.
        const std::uint8_t login_status = report.status;

        const bool type_sent = should_send_type(*wanted, current);
        // The type caps read from the device travel in wanted to build_set_port whenever the type
        // record is sent.
        if (type_sent) wanted->type_caps = current.type_caps;
        std::uint8_t request[kMaxRequest];
        const std::size_t length = build_set_port(password_of(device), port_byte, *wanted, type_sent,
                                                  session.lu, request, sizeof request);
        const std::uint32_t expected = expected_set_port_mask(session.lu, session.zema, type_sent);

        // parse_set_reply chooses between new-style and old-style delimiter replies from
        // current.new_delimiter, so it must match what was sent.
        current.new_delimiter = wanted->new_delimiter;
        if (wanted->new_delimiter) {
            for (PortSettings* s : {wanted, &current}) {
                // This runs after the request is built, so it changes only the returned copies and
                // the base the echoes parse into, not what was sent.
                s->sn_delim_kind = s->ns_delim_kind = 0;
                s->sn_delim_value = s->ns_delim_value = 0;
            }
        }
        // ext is cleared so that after the echoes it holds only what the link echo wrote, not the
        // bytes from the read.
        std::memset(current.ext, 0, sizeof current.ext);

        // The status was taken with the first request; the echoes are counted from there. A
        // device that refused the password refuses the settings too: its first answer to them
        // ends the wait.
        std::uint32_t mask = seen::status;
        const bool refused = report.refused();
        const bool echoed =
            session.exchange(request, length, mask, expected, [&](std::uint8_t* b, std::size_t n) {
                const std::uint8_t status = parse_set_reply(b, n, mask, current, type_sent);
                // When the login was refused, every block reports 'F', so exchange stops at the
                // first answer.
                return refused ? kStatusRefused : status;
            });
        complete = login_status == kStatusAccepted && echoed;
        if (!complete)
            log_line(LogCategory::config, "set port %d of %s not confirmed: status %c, echoes 0x%X of 0x%X",
                     port, format_ipv4(device.ip).c_str(), login_status, mask, expected);
        session.link.close();
    }
    // Virtual COM 0 is shown as 2 in both copies, matching how unconfirmed_fields treats it; this
    // happens even when nothing was sent.
    if (wanted->virtual_com == 0) wanted->virtual_com = 2;
    if (current.virtual_com == 0) current.virtual_com = 2;
    // wanted takes the device's ext_len, so extended() judges it the way the device encodes the
    // link record; it is 0 when no read was made.
    wanted->ext_len = current.ext_len;
    if (reported) *reported = current;
    return complete;
}

// Returns the read settings with the link and virtual COM echoes over them, even when the echoes
// are incomplete; only a bad port or a failed connection gives nullopt.
std::optional<PortSettings> set_link_and_virtual_com(const DeviceRecord& device, int port,
                                                     const PortSettings& wanted, const ConfigContext& context,
                                                     ExchangeReport* report_out) {
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    if (!valid_port(port)) return std::nullopt;
    Session session(device, context, report);
    if (!session.connect()) return std::nullopt;
    const auto port_byte = static_cast<std::uint8_t>(port);
    PortSettings current{};
    // The link request goes out whatever the first read gave; the report says what came back.
    session.read_port(port_byte, current);
    std::uint8_t request[kMaxRequest];
    const std::size_t length = build_set_link(port_byte, wanted, request, sizeof request);
    std::uint32_t mask = 0;
    session.exchange(request, length, mask, kExpectedLinkMask, [&](std::uint8_t* b, std::size_t n) {
        parse_link_reply(b, n, mask, current);
        // Always 'U', so only a complete mask or a timeout ends the wait, and the status from the
        // read stays in the report.
        return kStatusUnknown;
    });
    session.link.close();
    return current;
}

// Returns -1 for a bad port, a failed connection or an unsent read; otherwise 1, whatever the link
// echoes. wanted is the read changed by change, and reported is the read with the echoes parsed
// over it.
int exchange_link_settings(const DeviceRecord& device, int port, const std::function<void(PortSettings&)>& change,
                           PortSettings& wanted, PortSettings& reported, const ConfigContext& context,
                           ExchangeReport* report_out) {
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    // Cleared first, so both are empty when -1 is returned.
    wanted = PortSettings{};
    reported = PortSettings{};
    if (!valid_port(port)) return -1;
    Session session(device, context, report);
    if (!session.connect()) return -1;
    const auto port_byte = static_cast<std::uint8_t>(port);
    session.read_port(port_byte, wanted);
    if (!report.sent) {
        session.link.close();
        return -1;
    }
    // Saved now because the link exchange overwrites report.seen.
    const std::uint32_t read_mask = report.seen;
    // The copy is taken before change runs, so reported starts from the device's state, not from
    // the edit.
    reported = wanted;
    change(wanted);
    std::memset(reported.ext, 0, sizeof reported.ext);
    std::uint8_t request[kMaxRequest];
    const std::size_t length = build_set_link(port_byte, wanted, request, sizeof request);
    std::uint32_t mask = 0;
    session.exchange(request, length, mask, kExpectedLinkMask, [&](std::uint8_t* b, std::size_t n) {
        parse_link_reply(b, n, mask, reported);
        return kStatusUnknown;
    });
    session.link.close();
    log_line(LogCategory::config, "link settings of port %d of %s: read 0x%X, link answers 0x%X", port,
             format_ipv4(device.ip).c_str(), read_mask, mask);
    return 1;
}

std::optional<DeviceInfo> get_snmp_texts(const DeviceRecord& device, const ConfigContext& context,
                                         ExchangeReport* report_out) {
    ReportSlot slot(report_out);
    return read_info(device, context, slot.report, build_get_snmp, kExpectedSnmpMask, parse_snmp_reply);
}

// Returns true only when every echo arrived and the texts match, plus address, gateway and netmask
// when with_network is set. *reported_out is written in either case.
bool set_snmp_texts(const DeviceRecord& device, const DeviceInfo& wanted, bool with_network,
                    const ConfigContext& context, ExchangeReport* report_out, DeviceInfo* reported_out) {
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    Session session(device, context, report);
    if (!session.connect()) return false;
    std::uint8_t request[kMaxRequest];
    const std::size_t length =
        with_network ? build_set_snmp_network(password_of(device), wanted, request, sizeof request)
                     : build_set_snmp(password_of(device), wanted, request, sizeof request);
    DeviceInfo reported{};
    std::uint32_t mask = 0;
    const std::uint32_t expected = with_network ? kExpectedInfoMask : kExpectedSnmpMask;
    const bool complete =
        session.exchange(request, length, mask, expected, [&](std::uint8_t* b, std::size_t n) {
            // Some devices leave the last record's closing SE off the end of a block.
            if (n > 0 && b[n - 1] == kIac) b[n++] = kSe;
            return with_network ? parse_info_reply(b, n, mask, reported)
                                : parse_snmp_reply(b, n, mask, reported);
        });
    session.link.close();
    // The reply does not carry ports and model; they are copied from wanted so the returned record
    // is whole. The comparison below does not use them.
    reported.ports = wanted.ports;
    std::memcpy(reported.model, wanted.model, sizeof reported.model);
    if (reported_out) *reported_out = reported;
    if (!complete) return false;
    // Only what travelled is compared: the texts, and the network values when they were sent.
    if (!texts_equal(reported, wanted)) return false;
    if (with_network && (reported.ip != wanted.ip || reported.gateway != wanted.gateway ||
                         reported.netmask != wanted.netmask))
        return false;
    return true;
}

std::optional<DeviceInfo> get_device_info(const DeviceRecord& device, const ConfigContext& context,
                                          ExchangeReport* report_out) {
    ReportSlot slot(report_out);
    return read_info(device, context, slot.report, build_get_info, kExpectedInfoMask, parse_info_reply);
}

// Accumulates the reply into one 512-byte buffer and re-parses all of it after each block, because
// a record may span blocks. Bits already in the mask are not looked for again, so re-parsing does
// not refill fields. into.ext_len is the same on return as on entry.
bool get_stored_link_data(const DeviceRecord& device, std::uint8_t mode, PortSettings& into,
                          const ConfigContext& context, ExchangeReport* report_out) {
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    Session session(device, context, report);
    // Only a short greeting is read; what is left of it lands in front of the reply, where the
    // parser looks past it.
    if (!session.connect(30)) return false;
    std::uint8_t request[512];
    const std::size_t length = build_get_link_data(password_of(device), mode, request, sizeof request);
    if (!session.link.send(request, length)) {
        session.link.close();
        return false;
    }
    report.sent = true;
    std::array<std::uint8_t, 512> gathered{};
    std::size_t used = 0;
    std::uint32_t mask = 0;
    const std::uint32_t ext_len = into.ext_len;
    const auto end = session.link.collect([&](std::uint8_t* b, std::size_t n) {
        // The block starts with the unfinished record of the block before, already gathered.
        const std::size_t carried = std::min(session.link.carried_in_block(), n);
        b += carried;
        n -= carried;
        // Bytes beyond the 512 gathered are dropped.
        const std::size_t take = std::min(n, gathered.size() - used);
        std::memcpy(gathered.data() + used, b, take);
        used += take;
        if (report.status == kStatusUnknown) report.status = parse_login_status(gathered.data(), used);
        parse_link_reply(gathered.data(), used, mask, into);
        // Only the link record is needed here; a malformed one also ends the wait.
        return (mask & seen::link) != 0 || !mask_consistent(mask);
    });
    if (end == RequestReply::ReadEnd::closed) report.peer_closed = true;
    session.link.close();
    into.ext_len = ext_len;
    report.seen = mask;
    report.expected = seen::link;
    return (mask & seen::link) != 0 && mask_consistent(mask);
}

// Uses its own link instead of a Session: a quick connect, then only the login record. Returns the
// status letter, or 'U' when there is no connection, the send fails or no letter arrives.
std::uint8_t login_status(const DeviceRecord& device, std::string_view password, const ConfigContext& context,
                          ExchangeReport* report_out) {
    ReportSlot slot(report_out);
    ExchangeReport& report = slot.report;
    const std::string type = resolve_config_type(device, context.catalog);
    RequestReply link(context.timings);
    report.connected = link.connect(device.ip, config_port(type), RequestReply::Connect::quick);
    if (!report.connected) return kStatusUnknown;
    std::uint8_t request[30];
    // build_login returns 0 when the login record does not fit in these 30 bytes.
    const std::size_t length = build_login(password, request, sizeof request);
    if (!link.send(request, length)) return kStatusUnknown;
    report.sent = true;
    const auto end = link.collect([&](std::uint8_t* b, std::size_t n) {
        // Each block overwrites the status, so the first block that holds a letter ends the wait
        // with it.
        report.status = parse_login_status(b, n);
        return report.status != kStatusUnknown;
    });
    if (end == RequestReply::ReadEnd::closed) report.peer_closed = true;
    link.channel().last_status = report.status;
    link.close();
    report.quiet_waits = link.quiet_waits();
    return report.status;
}

namespace {

// Whether the link is sent in extended form: ext_len 11, 13 or 20 and more, or UDP two-LAN in any
// case. For example, ext_len 12 in TCP server mode is not extended.
bool extended(const PortSettings& s) {
    return s.ext_len == 11 || s.ext_len == 13 || s.ext_len >= 20 || s.link_mode == LINK_UDP_TWO_LAN;
}

// Only a decides the form. Extended links compare raw bytes: 11 for TCP server, 13 for client, 26
// for two-LAN, and otherwise up to ext_len within ext, with UDP also needing equal ext_len. Other
// modes compare the decoded fields, and unlisted modes are equal when the mode matches.
bool same_link(const PortSettings& a, const PortSettings& b) {
    if (a.link_mode != b.link_mode) return false;
    if (extended(a)) {
        std::size_t n = a.link_mode == LINK_TCP_SERVER    ? 11
                        : a.link_mode == LINK_TCP_CLIENT  ? 13
                        : a.link_mode == LINK_UDP_TWO_LAN ? 26
                                                          : std::min<std::size_t>(a.ext_len, sizeof a.ext);
        if (a.link_mode == LINK_UDP && b.ext_len != a.ext_len) return false;
        return std::memcmp(a.ext, b.ext, n) == 0;
    }
    switch (a.link_mode) {
    case LINK_TCP_SERVER:
        return a.link_port == b.link_port && a.filter_ip == b.filter_ip && a.link_ip == b.link_ip;
    case LINK_TCP_CLIENT:
        return a.link_ip == b.link_ip && a.link_port == b.link_port;
    case LINK_UDP:
        return a.link_ip == b.link_ip && a.link_port == b.link_port && a.udp_local_port == b.udp_local_port;
    default:
        return true;
    }
}

// Maps a wanted old-style kind to the kind the device reports: kind 2 with a nonzero low byte
// becomes 3. For example, value 0x0D0A gives 3, while 0x0100 stays 2.
std::uint8_t old_kind(std::uint8_t kind, std::uint16_t value) {
    return kind == 2 && (value & 0xFF) != 0 ? 3 : kind;
}

// Flags must match exactly; each flag bit then guards its own group: bit 0 the timer, bit 1 the
// length and both characters, bit 2 the byte maximum. With flags 0x2, timers 5 and 9 still count
// as equal.
bool same_block(std::uint16_t flags_a, std::uint16_t timer_a, std::uint8_t len_a, std::uint8_t c1_a,
                std::uint8_t c2_a, std::uint16_t max_a, std::uint16_t flags_b, std::uint16_t timer_b,
                std::uint8_t len_b, std::uint8_t c1_b, std::uint8_t c2_b, std::uint16_t max_b) {
    if (flags_a != flags_b) return false;
    if ((flags_a & 0x1) && timer_a != timer_b) return false;
    if ((flags_a & 0x2) && (len_a != len_b || c1_a != c1_b || c2_a != c2_b)) return false;
    if ((flags_a & 0x4) && max_a != max_b) return false;
    return true;
}

} // namespace

// Lists the names of fields whose echo bit is in mask but whose value differs; fields that were
// never echoed are never listed.
std::vector<std::string> unconfirmed_fields(const PortSettings& w, const PortSettings& r, std::uint32_t mask,
                                            bool type_sent, bool lu_family) {
    std::vector<std::string> out;
    const auto check = [&](std::uint32_t bit, bool same, const char* name) {
        if ((mask & bit) && !same) out.emplace_back(name);
    };
    check(seen::baud, w.baud == r.baud, "baud");
    check(seen::data_size, w.data_bits == r.data_bits, "data_bits");
    check(seen::stop_size, w.stop_bits == r.stop_bits, "stop_bits");
    check(seen::parity, w.parity == r.parity, "parity");
    if (type_sent) check(seen::type, w.type == r.type, "type");
    check(seen::link, same_link(w, r), "link_mode");
    // Virtual COM 0 counts as 2, matching the default set_port_settings applies.
    const auto vcom = [](std::uint8_t v) { return v == 0 ? 2 : v; };
    check(seen::virtual_com, vcom(w.virtual_com) == vcom(r.virtual_com), "virtual_com");
    if (w.new_delimiter) {
        check(seen::sn_delimiter,
              same_block(w.sn_flags, w.sn_timer, w.sn_len, w.sn_char1, w.sn_char2, w.sn_max_bytes, r.sn_flags,
                         r.sn_timer, r.sn_len, r.sn_char1, r.sn_char2, r.sn_max_bytes),
              "sn_delimiter");
        if (lu_family)
            check(seen::ns_delimiter,
                  same_block(w.ns_flags, w.ns_timer, w.ns_len, w.ns_char1, w.ns_char2, w.ns_max_bytes,
                             r.ns_flags, r.ns_timer, r.ns_len, r.ns_char1, r.ns_char2, r.ns_max_bytes),
                  "ns_delimiter");
    } else {
        check(seen::sn_delimiter,
              old_kind(w.sn_delim_kind, w.sn_delim_value) == r.sn_delim_kind &&
                  w.sn_delim_value == r.sn_delim_value,
              "sn_delimiter");
        if (lu_family)
            check(seen::ns_delimiter,
                  old_kind(w.ns_delim_kind, w.ns_delim_value) == r.ns_delim_kind &&
                      w.ns_delim_value == r.ns_delim_value,
                  "ns_delimiter");
    }
    check(seen::keep_buffer, w.keep_serial_buffer == r.keep_serial_buffer, "keep_serial_buffer");
    // Flow control is checked only for the wanted values 1 to 3; other values are left unchecked.
    if (w.flow_control >= 1 && w.flow_control <= 3)
        check(seen::flow_control, w.flow_control == r.flow_control, "flow_control");
    // Only the first 6 bytes of the wanted alias are compared with the whole echoed one; for
    // example, wanted "ABCDEFGH" matches an echo of "ABCDEF".
    check(seen::alias,
          text_of(w.alias, std::min<std::size_t>(sizeof w.alias, 6)) == text_of(r.alias, sizeof r.alias),
          "alias");
    // The LAN port is checked only for 1 or 2, the only values build_set_port sends.
    if (w.lan_port == 1 || w.lan_port == 2) check(seen::lan_port, w.lan_port == r.lan_port, "lan_port");
    return out;
}

} // namespace nw
