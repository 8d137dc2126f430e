/*
 * Keeps one live record per device (its description, a restart deadline, request counters,
 * configuration state and firmware state) and drives all of it from outside calls that carry the
 * current time. handle takes one UDP datagram, fills a record line, then checks length, magic,
 * source and destination in that order before choosing which devices act: for a search, every
 * reachable device that is up and not silent; for the other requests, only the reachable devices
 * whose MAC matches the packet's target. config_bytes, firmware_bytes and firmware_closed pass TCP
 * traffic to the configuration and firmware sides together with the device's live state. control
 * turns text lines into commands that read counters, switch faults and dump state as JSON, naming
 * devices by MAC and optionally by address.
 */
#include "fleet_server.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace nw::sim {

using nlohmann::json;

namespace {

// Writes each byte as two lowercase digits, high nibble first, so the bytes 0x3A 0x07 become
// "3a07"; a zero length gives an empty string.
std::string hex_of(const std::uint8_t* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0x0F]);
    }
    return out;
}

// Splits on whitespace and keeps at most 8 words, dropping the rest; every command checks its word
// count, so a line of 9 or more words is judged by its first 8 only.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string w;
    while (in >> w && out.size() < 8) out.push_back(w);
    return out;
}

// Builds the reply to "show": addresses in dotted form, the MAC always formatted, `down` reported
// as "rebooting", and only the configuration-side faults.
json device_json(const SimDevice& d, bool down) {
    json extra = json::array();
    for (Ipv4 ip : d.extra_ips) extra.push_back(format_ipv4(ip));
    const SimConfigFaults& f = d.config_faults;
    json faults = {{"no_answer", f.no_answer},         {"close_after_greeting", f.close_after_greeting},
                   {"drop_mid_exchange", f.drop_mid_exchange}, {"split_replies", f.split_replies},
                   {"record_segments", f.record_segments}, {"echo_differs", f.echo_differs},   {"reply_delay_ms", f.reply_delay_ms}};
    return json{{"model", d.model},         {"ip", format_ipv4(d.ip)},
                {"mac", format_mac_always(d.mac)}, {"netmask", format_ipv4(d.netmask)},
                {"gateway", format_ipv4(d.gateway)}, {"host_name", d.host_name},
                {"dhcp", d.dhcp},           {"ip_count", d.ip_count},
                {"extra_ips", extra},       {"silent", d.silent},
                {"rebooting", down},        {"config_type", d.config_type},
                {"snmp_name", d.snmp_name}, {"snmp_location", d.snmp_location},
                {"snmp_contact", d.snmp_contact}, {"config_faults", faults}};
}

} // namespace

// initial_config reads each device before that device is moved into its Live entry, so the order
// of these two lines matters; down_until starts at the clock's epoch, so down(now) is false for
// any later now.
FleetServer::FleetServer(Fleet fleet) {
    devices_.reserve(fleet.devices.size());
    for (SimDevice& d : fleet.devices) {
        ConfigLive config = initial_config(d);
        devices_.push_back(Live{std::move(d), {}, {}, std::move(config), {}});
    }
}

void FleetServer::set_local_broadcasts(std::vector<Ipv4> broadcasts) { local_broadcasts_ = std::move(broadcasts); }

// A datagram counts as broadcast when it goes to the limited broadcast, any multicast address, a
// broadcast set with set_local_broadcasts, or some device's directed subnet broadcast.
bool FleetServer::is_broadcast(Ipv4 dst) const {
    if (dst == kLimitedBroadcast || is_multicast(dst)) return true;
    if (std::find(local_broadcasts_.begin(), local_broadcasts_.end(), dst) != local_broadcasts_.end()) return true;
    // A directed broadcast of a device's own subnet reaches the device even when the host's
    // interface is set up with another mask.
    return std::any_of(devices_.begin(), devices_.end(), [&](const Live& l) {
        const SimDevice& d = l.device;
        return d.netmask != 0 && d.netmask != kLimitedBroadcast && (d.ip | ~d.netmask) == dst;
    });
}

// A device that owns dst (any of ip, alt_ip, extra_ips) takes precedence: only the owners are
// returned. Only when none owns it and dst is a broadcast does the datagram reach every index, 0
// to size()-1, in fleet order; otherwise the result is empty.
std::vector<std::size_t> FleetServer::reached_by(Ipv4 dst) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const auto addrs = devices_[i].device.addresses();
        if (std::find(addrs.begin(), addrs.end(), dst) != addrs.end()) out.push_back(i);
    }
    if (!out.empty() || !is_broadcast(dst)) return out;
    out.resize(devices_.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
}

Handling FleetServer::handle(const std::uint8_t* data, std::size_t length, Ipv4 src, Ipv4 dst,
                             Clock::time_point now) {
    Handling h;
    json& rec = h.record;
    // Every key of the record is set before the first check, so each early return yields a line
    // with the same fields, with reason filled and accepted false.
    rec["op"] = length > 0 ? json(data[pkt::op]) : json(nullptr);
    rec["src"] = format_ipv4(src);
    rec["dst"] = format_ipv4(dst);
    MacAddress target{};
    // The target MAC is copied only when the packet reaches the whole field; otherwise it stays
    // all zero and the record shows null.
    if (length >= pkt::mac + 6) std::copy_n(data + pkt::mac, 6, target.begin());
    rec["target_mac"] = length >= pkt::mac + 6 ? json(format_mac_always(target)) : json(nullptr);
    rec["device"] = nullptr;
    rec["accepted"] = false;
    rec["credentials"] = is_management_request(data, length) ? json(credential_text(data)) : json(nullptr);
    rec["reason"] = nullptr;
    rec["hex"] = hex_of(data, length);

    // The checks run in order (length, magic, source address, destination) and the first one that
    // fails gives the reason.
    if (length < kPacketSize) {
        rec["reason"] = "short";
        return h;
    }
    if (!is_management_request(data, length)) {
        rec["reason"] = "magic";
        return h;
    }
    // Replies go back to the sender; one from no address cannot be answered.
    if (src == 0) {
        rec["reason"] = "no source address";
        return h;
    }

    const std::uint8_t op = data[pkt::op];
    const auto reached = reached_by(dst);
    if (reached.empty()) {
        rec["reason"] = "no device at destination";
        return h;
    }

    // A unicast search records the address asked for. Every reached device that is up and not
    // silent answers, so a broadcast may yield many indices and a dead or silent one yields none.
    if (op == OP_SEARCH) {
        if (!is_broadcast(dst)) rec["device"] = format_ipv4(dst);
        for (std::size_t i : reached)
            if (!devices_[i].down(now) && !devices_[i].device.silent) h.answering.push_back(i);
        rec["accepted"] = !h.answering.empty();
        if (h.answering.empty()) rec["reason"] = "no device answers";
        return h;
    }

    // Only these four operations go on to the MAC match; any other op code is recorded and
    // dropped.
    if (op != OP_NETWORK_SET && op != OP_LOCATE && op != OP_REBOOT && op != OP_ERASE) {
        rec["reason"] = "not a request";
        return h;
    }

    // Addressed requests name their device by MAC; every device with that MAC hears it.
    bool any_target = false;
    bool accepted = false;
    // When no reached device matches, this reason stays. With several matches, reason holds the
    // last failure in fleet order, and it is written only when no device accepted.
    std::string reason = "no device with target MAC";
    for (std::size_t i : reached) {
        Live& live = devices_[i];
        if (live.device.mac != target) continue;
        // The record names the first matching device, even if that one is restarting or rejects
        // the credentials.
        if (!any_target) rec["device"] = format_ipv4(live.device.ip);
        any_target = true;
        if (live.down(now)) {
            reason = "device restarting";
            continue;
        }
        // Locate is counted and accepted without checking credentials; the other three requests
        // need credentials_match first.
        if (op == OP_LOCATE) {
            ++live.counts.locate;
            accepted = true;
            continue;
        }
        if (!credentials_match(live.device, data)) {
            reason = "credentials";
            continue;
        }
        accepted = true;
        if (op == OP_NETWORK_SET) {
            ++live.counts.network;
            // Addresses brought into use are merged without duplicates across all matching
            // devices, so two devices moving to one address add it once.
            const auto change = read_network_set(data, live.device.model == kTwoAddressModel);
            for (Ipv4 ip : apply_network_change(live.device, change))
                if (std::find(h.new_addresses.begin(), h.new_addresses.end(), ip) == h.new_addresses.end())
                    h.new_addresses.push_back(ip);
        } else {
            // Reboot and erase both end in a restart; the device is deaf and mute until it is back.
            (op == OP_REBOOT ? live.counts.reboot : live.counts.erase) += 1;
            // Each accepted reboot or erase sets the deadline from this request's time, so a
            // second reboot during the silence pushes the restart later.
            live.down_until = now + std::chrono::seconds(live.device.reboot_seconds);
        }
    }
    rec["accepted"] = accepted;
    if (!accepted) rec["reason"] = reason;
    return h;
}

ConfigOutcome FleetServer::config_bytes(std::size_t index, ConfigConnection& connection, const std::uint8_t* data,
                                       std::size_t length) {
    // index must be below size(); devices_[index] is not bounds-checked. The device's live
    // configuration state is passed by reference, so it lasts across connections.
    Live& live = devices_[index];
    return handle_config_bytes(live.device, live.config, connection, data, length,
                               live.device.config_faults.echo_differs);
}

FirmwareOutcome FleetServer::firmware_bytes(std::size_t index, FirmwareConnection& connection,
                                            const std::uint8_t* data, std::size_t length) {
    Live& live = devices_[index];
    return handle_firmware_bytes(live.device, live.firmware, connection, data, length);
}

void FleetServer::firmware_closed(std::size_t index, FirmwareConnection& connection) {
    // Lets the firmware side release the state it keeps for this connection.
    firmware_connection_closed(devices_[index].firmware, connection);
}

// An empty ip_text matches a device at any address. Every device with the MAC is returned in fleet
// order, and error is written only when the address text does not parse or nothing matches.
std::vector<std::size_t> FleetServer::with_mac(const MacAddress& mac, std::string_view ip_text,
                                               std::string& error) const {
    std::optional<Ipv4> ip;
    if (!ip_text.empty()) {
        ip = parse_ipv4(ip_text);
        if (!ip) {
            error = "error bad address " + std::string(ip_text);
            return {};
        }
    }
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].device.mac == mac && (!ip || devices_[i].device.ip == *ip)) out.push_back(i);
    if (out.empty()) error = "error no device with MAC " + format_mac_always(mac);
    return out;
}

std::vector<std::size_t> FleetServer::named(std::string_view mac_text, std::string_view ip_text,
                                           std::string& error) const {
    // Only text of exactly 17 characters is passed to parse_mac, the length of a form like
    // 02:00:00:00:00:01.
    const auto mac = mac_text.size() == 17 ? parse_mac(mac_text) : std::nullopt;
    if (!mac) {
        error = "error expected a MAC address AA:BB:CC:DD:EE:FF";
        return {};
    }
    return with_mac(*mac, ip_text, error);
}

std::string FleetServer::control(std::string_view line, Clock::time_point now) {
    const auto w = words(line);
    if (w.empty()) return "error empty command";
    // Reads the MAC at word `at`; a missing word and a malformed one give the same error text.
    const auto mac_arg = [&](std::size_t at, std::string& error) -> std::optional<MacAddress> {
        auto mac = w.size() > at && w[at].size() == 17 ? parse_mac(w[at]) : std::nullopt;
        if (!mac) error = "error expected a MAC address AA:BB:CC:DD:EE:FF";
        return mac;
    };
    std::string error;

    // "ping" is accepted only as the whole line; "ping x" falls through to the unknown-command
    // error.
    if (w[0] == "ping" && w.size() == 1) return "ok";
    if (w[0] == "help")
        return "ok commands: ping | silent MAC on|off | count locate|reboot|erase|network|login|refused|requests|"
               "password MAC [IP] | show MAC [IP] | port MAC N [IP] | fault MAC NAME on|off | "
               "fault MAC reply_delay_ms N | firmware MAC [save PATH] | "
               "fwfault MAC NAME on|off | fwfault MAC ack_delay_ms N | "
               "serial MAC N [IP] | serial-send MAC N HEX | serial-drop MAC N";

    if (w[0] == "silent") {
        auto mac = mac_arg(1, error);
        if (!mac) return error;
        if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return "error usage: silent MAC on|off";
        auto hits = with_mac(*mac, "", error);
        if (hits.empty()) return error;
        // The switch applies to every device sharing the MAC, with no address to narrow it.
        for (std::size_t i : hits) devices_[i].device.silent = w[2] == "on";
        return "ok";
    }

    if (w[0] == "count") {
        if (w.size() < 3 || w.size() > 4)
            return "error usage: count locate|reboot|erase|network|login|refused|requests|password MAC [IP]";
        auto mac = mac_arg(2, error);
        if (!mac) return error;
        // The optional fourth word picks one of several devices that share the MAC.
        auto hits = with_mac(*mac, w.size() == 4 ? w[3] : "", error);
        if (hits.empty()) return error;
        // Devices sharing a MAC hear the same requests; the first one's count speaks for them.
        const Counters& c = devices_[hits.front()].counts;
        if (w[1] == "locate") return std::to_string(c.locate);
        if (w[1] == "reboot") return std::to_string(c.reboot);
        if (w[1] == "erase") return std::to_string(c.erase);
        if (w[1] == "network") return std::to_string(c.network);
        // The last four counters come from the configuration side; a name matching none of the
        // eight gives an error.
        const ConfigCounters& cc = devices_[hits.front()].config.counts;
        if (w[1] == "login") return std::to_string(cc.logins);
        if (w[1] == "refused") return std::to_string(cc.refused);
        if (w[1] == "requests") return std::to_string(cc.requests);
        if (w[1] == "password") return std::to_string(cc.password_changes);
        return "error unknown counter " + w[1];
    }

    if (w[0] == "port") {
        if (w.size() < 3 || w.size() > 4) return "error usage: port MAC N [IP]";
        auto mac = mac_arg(1, error);
        if (!mac) return error;
        auto hits = with_mac(*mac, w.size() == 4 ? w[3] : "", error);
        if (hits.empty()) return error;
        int port = 0;
        try {
            // std::stoi accepts a leading number, so "2x" reads as 2; whether that port exists is
            // decided by port_state_json, which returns null for none.
            port = std::stoi(w[2]);
        } catch (const std::exception&) {
            return "error bad port number " + w[2];
        }
        const Live& l = devices_[hits.front()];
        const json state = port_state_json(l.device, l.config, port);
        if (state.is_null()) return "error no port " + w[2];
        // The replace handler substitutes invalid UTF-8 in device texts instead of throwing while
        // dumping.
        return state.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    if (w[0] == "fault") {
        if (w.size() != 4) return "error usage: fault MAC NAME on|off, or fault MAC reply_delay_ms N";
        auto mac = mac_arg(1, error);
        if (!mac) return error;
        auto hits = with_mac(*mac, "", error);
        if (hits.empty()) return error;
        const std::string& name = w[2];
        if (name == "reply_delay_ms") {
            // Starting at -1 makes text that does not parse fail the range check below, with the
            // same error as an out-of-range value.
            int ms = -1;
            try {
                ms = std::stoi(w[3]);
            } catch (const std::exception&) {
            }
            if (ms < 0 || ms > 10000) return "error reply_delay_ms must be 0..10000";
            for (std::size_t i : hits) devices_[i].device.config_faults.reply_delay_ms = ms;
            return "ok";
        }
        if (w[3] != "on" && w[3] != "off") return "error usage: fault MAC NAME on|off";
        const bool on = w[3] == "on";
        for (std::size_t i : hits) {
            SimConfigFaults& f = devices_[i].device.config_faults;
            bool* flag = name == "no_answer"              ? &f.no_answer
                         : name == "close_after_greeting" ? &f.close_after_greeting
                         : name == "drop_mid_exchange"    ? &f.drop_mid_exchange
                         : name == "split_replies"        ? &f.split_replies
                         : name == "record_segments"      ? &f.record_segments
                         : name == "echo_differs"         ? &f.echo_differs
                                                          : nullptr;
            // The name is the same for every device, so an unknown name returns at the first
            // device before any flag has changed.
            if (flag == nullptr) return "error unknown fault " + name;
            *flag = on;
        }
        return "ok";
    }

    if (w[0] == "firmware") {
        // Accepts exactly "firmware MAC" or "firmware MAC save PATH"; only the first device with
        // the MAC is read.
        if (w.size() != 2 && !(w.size() == 4 && w[2] == "save")) return "error usage: firmware MAC [save PATH]";
        auto mac = mac_arg(1, error);
        if (!mac) return error;
        auto hits = with_mac(*mac, "", error);
        if (hits.empty()) return error;
        const FirmwareLive& fw = devices_[hits.front()].firmware;
        if (w.size() == 4) {
            // The image goes to a file for the tests to compare: it may be megabytes.
            std::FILE* f = std::fopen(w[3].c_str(), "wb");
            if (f == nullptr) return "error cannot write " + w[3];
            const bool written = std::fwrite(fw.image.data(), 1, fw.image.size(), f) == fw.image.size();
            // fclose runs even when the write fell short, and either failure gives the same error.
            if (std::fclose(f) != 0 || !written) return "error cannot write " + w[3];
            return "ok";
        }
        // Without save, the firmware state is reported as JSON by firmware_json.
        return firmware_json(fw).dump(-1, ' ', false, json::error_handler_t::replace);
    }

    if (w[0] == "fwfault") {
        if (w.size() != 4) return "error usage: fwfault MAC NAME on|off, or fwfault MAC ack_delay_ms N";
        auto mac = mac_arg(1, error);
        if (!mac) return error;
        auto hits = with_mac(*mac, "", error);
        if (hits.empty()) return error;
        const std::string& name = w[2];
        if (name == "ack_delay_ms") {
            int ms = -1;
            try {
                ms = std::stoi(w[3]);
            } catch (const std::exception&) {
            }
            if (ms < 0 || ms > 10000) return "error ack_delay_ms must be 0..10000";
            for (std::size_t i : hits) devices_[i].device.firmware.faults.ack_delay_ms = ms;
            return "ok";
        }
        if (w[3] != "on" && w[3] != "off") return "error usage: fwfault MAC NAME on|off";
        for (std::size_t i : hits) {
            SimFirmwareFaults& f = devices_[i].device.firmware.faults;
            bool* flag = name == "refuse"                  ? &f.refuse
                         : name == "reject_login"          ? &f.reject_login
                         : name == "wrong_magic"           ? &f.wrong_magic
                         : name == "reject_image"          ? &f.reject_image
                         : name == "close_at_end"          ? &f.close_at_end
                         : name == "close_midway"          ? &f.close_midway
                         : name == "lu_close_after_header" ? &f.lu_close_after_header
                         : name == "lu_refuse_header"      ? &f.lu_refuse_header
                                                           : nullptr;
            // As with "fault", an unknown name is caught at the first device, so no device has
            // changed when the error returns.
            if (flag == nullptr) return "error unknown firmware fault " + name;
            *flag = w[3] == "on";
        }
        return "ok";
    }

    if (w[0] == "show") {
        if (w.size() < 2 || w.size() > 3) return "error usage: show MAC [IP]";
        auto mac = mac_arg(1, error);
        if (!mac) return error;
        auto hits = with_mac(*mac, w.size() == 3 ? w[2] : "", error);
        if (hits.empty()) return error;
        // The first device with the MAC (and address, if given) is shown; whether it is restarting
        // is judged at the time passed in.
        const Live& l = devices_[hits.front()];
        return device_json(l.device, l.down(now)).dump(-1, ' ', false, json::error_handler_t::replace);
    }

    return "error unknown command: " + w[0];
}

} // namespace nw::sim
