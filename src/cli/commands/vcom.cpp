// The virtual COM commands: the list of mapped device ports (Devices.ini in the user's data
// folder), mapping and releasing ports through nodeweave-vcomd, the daemon's live state, checking
// the list against the daemon, and applying the matching link settings to the devices. The
// daemon is started for the user when its socket does not answer.
#include "command_set.h"
#include "device_options.h"
#include "exit_codes.h"
#include "terminal_input.h"
#include "terminal_operator.h"

#include "commands/operator.h"
#include "commands/port_settings.h"
#include "common/fixed_text.h"
#include "config/config_types.h"
#include "platform/host.h"
#include "vcom/vcom_apply.h"
#include "vcom/vcom_mapping.h"
#include "vcom/vcom_texts.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace nw::cli {

namespace {

using Login = DeviceOptionSet::Login;

// One set of fields serves every vcom subcommand, each with its own instance; zero in port, com,
// tcp_port or listen_port means the option was not given, and fields a subcommand does not
// register keep their defaults.
struct VcomOptions {
    DeviceOptions device; // map: --device; apply: the listed devices
    std::string list_file;
    bool json = false;
    int port = 0;
    int com = 0;
    bool server = false;
    bool client = false;
    int tcp_port = 0;
    int listen_port = 0;
    bool restore = false;
    std::string local_ip;
};

std::string text_of(const OperatorText& t) {
    return one_line(t);
}

// Decimal text of octet i of ip, in the order ipv4_octets gives; i runs 0 to 3.
std::string octet_text(Ipv4 ip, int i) {
    return std::to_string(ipv4_octets(ip)[static_cast<std::size_t>(i)]);
}

// The four octets, the arguments the device_not_found text takes.
std::vector<std::string> octets(Ipv4 ip) {
    return {octet_text(ip, 0), octet_text(ip, 1), octet_text(ip, 2), octet_text(ip, 3)};
}

// --list wins; otherwise devices_ini_path(), whose empty result load_list treats as no known home
// folder.
std::filesystem::path list_path(const VcomOptions& o) {
    return o.list_file.empty() ? devices_ini_path() : std::filesystem::path(o.list_file);
}

// The list as the file holds it; a damaged file is reported (and was put aside), what could be
// read is used.
std::optional<std::vector<VcomDevice>> load_list(const VcomOptions& o, std::ostream& err) {
    const std::filesystem::path path = list_path(o);
    if (path.empty()) {
        err << "nodeweave: no home folder is known, so there is no virtual COM list (give --list FILE)\n";
        return std::nullopt;
    }
    VcomListFile file = load_devices_ini(path);
    if (!file.ok()) {
        err << "nodeweave: " << file.error << '\n';
        if (!file.kept_as.empty()) err << "nodeweave: the file was kept as " << file.kept_as.string() << '\n';
    }
    // Only a missing path gives nullopt, which callers turn into kExitRefused.
    return std::move(file.devices);
}

// Prints the reason and returns false when save_devices_ini fails; callers then end with
// kExitRefused.
bool save_list(const VcomOptions& o, const std::vector<VcomDevice>& devices, std::ostream& err) {
    const IniStatus s = save_devices_ini(list_path(o), devices);
    if (!s) err << "nodeweave: the virtual COM list was not saved: " << s.error << '\n';
    return s.ok();
}

// ensure_vcomd_running reports success with an empty text and a problem otherwise; the problem is
// printed and false returned.
bool daemon_ready(std::ostream& err) {
    const std::string problem = ensure_vcomd_running();
    if (problem.empty()) return true;
    err << "nodeweave: " << problem << '\n';
    return false;
}

// First entry whose IP text equals ip exactly, so callers pass the text format_ipv4 produces; the
// pointer lasts until the vector next grows.
VcomDevice* find_device(std::vector<VcomDevice>& devices, const std::string& ip) {
    for (VcomDevice& d : devices)
        if (d.ip() == ip) return &d;
    return nullptr;
}

// The device and port mapped to COM n in the list.
std::optional<std::pair<std::size_t, int>> find_com(const std::vector<VcomDevice>& devices, int com) {
    // Scans each device's ports 1 to port_count and returns the first match as (device index,
    // 1-based port). Ports in the not-selected state are skipped, so a released port whose map_com
    // still holds the number does not claim it; with two claims the earlier entry wins.
    for (std::size_t i = 0; i < devices.size(); ++i)
        for (int k = 1; k <= devices[i].port_count; ++k)
            if (devices[i].map_com[static_cast<std::size_t>(k - 1)] == com &&
                devices[i].state[static_cast<std::size_t>(k - 1)] != kVcomPortNotSelected)
                return std::make_pair(i, k);
    return std::nullopt;
}

// Left-aligns text in a column and adds a two-space gap: pad("COM3", 6) gives COM3 and four
// spaces. Longer text is not cut, so the later columns of that line shift right.
std::string pad(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text + "  ";
}

// One table line, without the blanks an empty last column would leave.
void put_line(std::ostream& out, std::string line) {
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    out << line << '\n';
}

// ---------------------------------------------------------------- list

int run_list(const VcomOptions& o, std::ostream& out, std::ostream& err) {
    // A list that cannot be located ends with kExitRefused; a damaged one still prints what was
    // read. Each row names its device index and 1-based port.
    const auto devices = load_list(o, err);
    if (!devices) return kExitRefused;
    const auto rows = vcom_rows(*devices);
    if (o.json) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const VcomRow& r : rows) {
            const VcomDevice& d = (*devices)[r.device];
            const auto k = static_cast<std::size_t>(r.port - 1);
            // Mode 1 reads as server and any other value as client; restore and applied are
            // nonzero flags, and enabled means the port's state is kVcomPortEnabled.
            array.push_back({{"model", r.model},
                             {"ip", r.ip},
                             {"host_name", r.host_name},
                             {"port", r.port},
                             {"com", d.map_com[k]},
                             {"mapping", r.mapping},
                             {"remark", r.remark},
                             {"tcp_port", d.tcp_port[k]},
                             {"mode", d.mode[k] == 1 ? "server" : "client"},
                             {"restore", d.restore[k] != 0},
                             {"enabled", d.state[k] == kVcomPortEnabled},
                             {"applied", d.applied != 0}});
        }
        // The replace handler turns invalid UTF-8 from the file's names into replacement
        // characters where the default would throw; false keeps non-ASCII text unescaped.
        out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return kExitOk;
    }
    // Column widths 16, 15, 16, 4 and 10, the remark last so its blanks can be trimmed.
    put_line(out, pad("Model", 16) + pad("IP Address", 15) + pad("Host Name", 16) + pad("Port", 4) +
                      pad("Mapping", 10) + "Remark");
    for (const VcomRow& r : rows)
        put_line(out, pad(r.model, 16) + pad(r.ip, 15) + pad(r.host_name, 16) +
                          pad(std::to_string(r.port), 4) + pad(r.mapping, 10) + r.remark);
    return kExitOk;
}

// ---------------------------------------------------------------- status

int run_status(const VcomOptions& o, std::ostream& out, std::ostream& err) {
    // The daemon must answer first; a missing or damaged list is tolerated, leaving the device
    // port column as "-" for ports it does not name. Ports come from the daemon's own list,
    // filtered by --com when given.
    if (!daemon_ready(err)) return kExitRefused;
    std::vector<VcomDevice> devices;
    if (auto loaded = load_list(o, err)) devices = std::move(*loaded);
    VcomRedirector r(err);
    const auto ports = r.ports();
    if (!ports) return kExitRefused;
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    if (!o.json)
        put_line(out, pad("COM", 6) + pad("Path", 36) + pad("Link", 10) + pad("Apps", 4) +
                          pad("To device", 10) + pad("From device", 11) + pad("Device port", 22) +
                          "Last error");
    for (const int com : *ports) {
        if (o.com != 0 && com != o.com) continue;
        const auto status = r.status(vcom_port_name(com));
        // A failed status query ends the run with kExitRefused, after the table lines already
        // written.
        if (!status) return kExitRefused;
        // Copied into a map so that operator[] below yields an empty text for any field the daemon
        // did not send.
        std::map<std::string, std::string> f(status->begin(), status->end());
        std::string owner;
        if (const auto at = find_com(devices, com))
            owner = devices[at->first].ip() + " port " + std::to_string(at->second);
        if (o.json) {
            nlohmann::ordered_json item;
            // JSON keeps the daemon's fields as sent, plus device_port from the list.
            for (const auto& [key, value] : *status)
                item[key] = value;
            item["device_port"] = owner;
            array.push_back(item);
            continue;
        }
        put_line(out, pad(vcom_port_name(com), 6) + pad(f["path"], 36) + pad(f["link"], 10) +
                          pad(f["apps"], 4) + pad(f["to_device"], 10) + pad(f["from_device"], 11) +
                          pad(owner.empty() ? "-" : owner, 22) + f["error"]);
    }
    if (o.json) out << array.dump(2) << '\n';
    return kExitOk;
}

// ---------------------------------------------------------------- map

int run_map(const VcomOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // Checks run in order from the options alone, before the search, the list file or the daemon,
    // so a usage error changes nothing.
    if (o.server && o.client) {
        err << "nodeweave: --server and --client exclude each other\n";
        return kExitUsage;
    }
    // Server mode is the default; only --client turns it off.
    const bool server = !o.client;
    if (o.port < 1 || o.port > kMaxVcomPorts) {
        err << "nodeweave: --port must be a serial port number from 1\n";
        return kExitUsage;
    }
    // --com is accepted when its port name parses back; 0 means a COM is chosen below.
    if (o.com != 0 && !parse_vcom_port_name(vcom_port_name(o.com))) {
        err << "nodeweave: --com must be 1 to 256\n";
        return kExitUsage;
    }
    if (o.listen_port != 0 && server) {
        err << "nodeweave: --listen-port goes with --client\n";
        return kExitUsage;
    }
    // Precedence: --listen-port, then --tcp-port, then a number derived from the serial port, so
    // --port 3 with neither gives kFirstVcomTcpPort + 2. The range check below covers given and
    // derived values alike.
    const int tcp_port = o.listen_port != 0 ? o.listen_port
                         : o.tcp_port != 0  ? o.tcp_port
                                            : kFirstVcomTcpPort + o.port - 1;
    if (tcp_port < 1 || tcp_port > 65535) {
        err << "nodeweave: " << vcom_text::port_range << '\n';
        return kExitUsage;
    }
    if (o.device.devices.size() != 1) {
        err << "nodeweave: vcom map maps one device's port; --device was given " << o.device.devices.size()
            << " times\n";
        return kExitUsage;
    }

    PreparedDevices prepared;
    const auto code = prepare_devices(o.device, in, err, prepared);
    // A device that does not answer (kExitNotFound) is still mapped; any other preparation code
    // ends the run.
    if (code && *code != kExitNotFound) return *code;
    auto devices = load_list(o, err);
    if (!devices) return kExitRefused;

    // The port number is checked against the device only when the search found it.
    if (!prepared.lookup.targets().empty())
        if (const auto problem = check_port_number(*prepared.lookup.targets().front(), o.port)) {
            err << "nodeweave: --port: " << *problem << '\n';
            return kExitUsage;
        }
    // Parsing and formatting the address again gives the canonical text that list entries are
    // compared with.
    const Ipv4 ip = *parse_ipv4(o.device.devices.front());
    const std::string ip_text = format_ipv4(ip);
    VcomDevice* d = find_device(*devices, ip_text);
    if (d == nullptr) {
        // A new entry takes model, host name and protocol level from the answering device, and its
        // port count from the catalog's Ports value for the model, with the device's own
        // serial_ports as fallback.
        VcomDevice fresh;
        put_bounded_text(fresh.ip_text, sizeof fresh.ip_text, ip_text);
        int ports = 0;
        if (!prepared.lookup.targets().empty()) {
            const DeviceRecord& found = *prepared.lookup.targets().front();
            const std::string model = bounded_text(found.model, sizeof found.model);
            put_bounded_text(fresh.model, sizeof fresh.model, model);
            put_bounded_text(fresh.host_name, sizeof fresh.host_name,
                             bounded_text(found.host_name, sizeof found.host_name));
            fresh.download_type = found.protocol_level;
            ports = prepared.catalog.lookup_model_int(model, "Ports",
                                                      static_cast<std::int32_t>(found.serial_ports));
        } else {
            err << "nodeweave: " << text_of(OperatorText(vcom_text::device_not_found, octets(ip))) << '\n';
        }
        // The entry gets at least --port ports and never more than kMaxVcomPorts: a catalog count
        // of 2 with --port 4 gives 4, and an unanswered device gets exactly --port.
        fresh.resize_ports(std::clamp(std::max(ports, o.port), 0, kMaxVcomPorts));
        // Ports not named have no row until they are mapped.
        for (auto& s : fresh.state)
            s = kVcomPortNotSelected;
        devices->push_back(fresh);
        // d points into the vector; nothing is appended after this, so it stays valid to the end.
        d = &devices->back();
    } else if (o.port > d->port_count) {
        const std::int32_t old = d->port_count;
        d->resize_ports(o.port);
        for (std::int32_t k = old; k < o.port; ++k)
            d->state[static_cast<std::size_t>(k)] = kVcomPortNotSelected;
    }

    // Nothing has been saved yet, so a daemon that cannot be started leaves the list file as it
    // was.
    if (!daemon_ready(err)) return kExitRefused;
    const auto k = static_cast<std::size_t>(o.port - 1);
    int com = o.com;
    {
        VcomRedirector r(err);
        // A port in the not-selected state has no current COM, whatever map_com still holds.
        const int current = d->state[k] != kVcomPortNotSelected ? d->map_com[k] : 0;
        // With no --com the current COM is kept; an unmapped port gets the first COM the daemon
        // reports free from kMinComNumber up. When the query itself failed, no message is added
        // here.
        if (com == 0) {
            if (current != 0) {
                com = current;
            } else {
                const auto free = first_available_com(r, kMinComNumber);
                if (!free) {
                    if (!r.failed()) err << "nodeweave: no COM port is free (COM1 to COM256 are in use)\n";
                    return kExitRefused;
                }
                com = *free;
            }
        } else if (com != current) {
            const auto available = r.is_available(vcom_port_name(com));
            if (!available) return kExitRefused;
            if (!*available) {
                err << "nodeweave: " << vcom_port_name(com) << " is in use\n";
                return kExitRefused;
            }
        }
    }
    // The list is checked as well: a COM held there by another device, or another port of this
    // one, is refused even if the daemon reports it free.
    if (const auto owner = find_com(*devices, com);
        owner && (&(*devices)[owner->first] != d || owner->second != o.port)) {
        err << "nodeweave: " << vcom_port_name(com) << " is mapped to port " << owner->second << " of "
            << (*devices)[owner->first].ip() << " in the list\n";
        return kExitRefused;
    }
    if (d->state[k] == kVcomPortNotSelected) d->map_com[k] = 0; // a released port's old mapping is gone
    // Restore is sent only in server mode; --client forces it off.
    const VcomPortChoice choice{com, tcp_port, server, server && o.restore};
    // The state becomes enabled and the list is saved only after modify_vcom_port succeeds; a
    // failure leaves the file unchanged.
    if (!modify_vcom_port(*d, o.port, choice, VcomEndpoint{&err, {}})) return kExitRefused;
    d->state[k] = kVcomPortEnabled;
    if (!save_list(o, *devices, err)) return kExitRefused;

    // The device path is read back for the message only; a failed query just leaves it out of the
    // output.
    std::string path;
    {
        VcomRedirector r(err);
        if (const auto status = r.status(vcom_port_name(com)))
            for (const auto& [key, value] : *status)
                if (key == "path") path = value;
    }
    out << vcom_port_name(com) << (path.empty() ? "" : " (" + path + ")") << ": port " << o.port << " of "
        << ip_text << ", " << vcom_remark_text(*d, o.port) << '\n';
    return kExitOk;
}

// ---------------------------------------------------------------- apply

VcomApplySettings apply_settings(const PreparedDevices& prepared, const std::string& local_ip) {
    // Builds settings shared by all devices: the catalog from preparation and one password,
    // captured by value and returned whatever device the callback is asked about.
    VcomApplySettings s;
    s.config.catalog = prepared.catalog;
    const std::string password = prepared.credentials.password;
    s.password = [password](const std::string&) { return password; };
    // An empty or unparsable --local-ip gives nullopt, which makes the callback look up the route
    // for each device.
    const auto local = parse_ipv4(local_ip);
    // The address the device reaches this workstation at: the one given, else the source address
    // of the route to the device (the host name's first address is often a loopback one here).
    s.pc_address = [local](Ipv4 device) {
        return local ? *local : workstation_address_for(device, std::nullopt);
    };
    return s;
}

// Runs the apply over `targets`, reporting progress and failures; true when every port took it.
bool apply_and_report(const std::vector<VcomDevice*>& targets, bool disabling,
                      const VcomApplySettings& settings, std::ostream& out, std::ostream& err) {
    // Progress lines go to out and failures to err; the failure callback clears all, captured by
    // reference. stop is never set here, so the apply runs to its end before all is read.
    bool all = true;
    VcomApplyEvents events;
    events.applying = [&out](const VcomDevice& d, int port) {
        out << text_of(OperatorText(vcom_text::applying, {std::to_string(port), d.model_text(), d.ip()}))
            << '\n';
    };
    events.failed = [&err, &all](const VcomDevice& d, int port, int) {
        all = false;
        err << "nodeweave: "
            << text_of(OperatorText(vcom_text::apply_failed, {std::to_string(port), d.model_text(), d.ip()}))
            << '\n';
    };
    std::atomic<bool> stop{false};
    run_vcom_apply(targets, disabling, settings, events, stop);
    return all;
}

// Takes the options by value because it replaces their device list and search settings with those
// of the list file.
int run_apply(VcomOptions o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!o.local_ip.empty() && !parse_ipv4(o.local_ip)) {
        err << "nodeweave: --local-ip needs a dotted IPv4 address\n";
        return kExitUsage;
    }
    auto devices = load_list(o, err);
    if (!devices) return kExitRefused;
    // An empty list is not an error: nothing is searched or sent.
    if (devices->empty()) {
        out << "The virtual COM list is empty: nothing to apply.\n";
        return kExitOk;
    }
    // The search is aimed at every listed IP at once, asking for the password and the model
    // catalog the apply needs.
    o.device.devices.clear();
    for (const VcomDevice& d : *devices)
        o.device.devices.push_back(d.ip());
    o.device.takes.names = DeviceOptionSet::Names::ip;
    o.device.takes.several = true;
    o.device.takes.login = Login::password;
    o.device.takes.catalog = true;
    PreparedDevices prepared;
    const auto code = prepare_devices(o.device, in, err, prepared);
    // Missing devices are tolerated by preparation but caught one by one in the loop below.
    if (code && *code != kExitNotFound) return *code;
    // Every listed device must answer before anything is sent; the command line's password counts
    // as the login.
    for (VcomDevice& d : *devices) {
        const DeviceRecord* found = nullptr;
        for (const DeviceRecord* r : prepared.lookup.targets())
            if (format_ipv4(r->ip) == d.ip()) found = r;
        if (found == nullptr) {
            const auto ip = parse_ipv4(d.ip());
            err << "nodeweave: " << text_of(OperatorText(vcom_text::device_not_found, octets(ip ? *ip : 0)))
                << '\n';
            return kExitNotFound;
        }
        // The probe works on a copy so the lookup's record stays untouched; a protocol level of 0
        // is probed, and the result is stored in the list entry.
        DeviceRecord probe = *found;
        if (probe.protocol_level == 0) probe_config_type(probe);
        d.download_type = probe.protocol_level;
    }
    std::vector<VcomDevice*> targets;
    for (VcomDevice& d : *devices)
        targets.push_back(&d);
    // false: the ports are enabled, not switched off.
    const bool all = apply_and_report(targets, false, apply_settings(prepared, o.local_ip), out, err);
    // The list is saved whatever the apply's outcome, before the exit code is chosen.
    if (!save_list(o, *devices, err)) return kExitRefused;
    return all ? kExitOk : kExitRefused;
}

// ---------------------------------------------------------------- unmap

int run_unmap(const VcomOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // Exactly one way of naming the port must be used: --com alone, or --device with --port of at
    // least 1. Both together, neither, or --device without --port end with kExitUsage.
    const bool by_com = o.com != 0;
    if (by_com == !o.device.devices.empty() || (!by_com && o.port < 1)) {
        err << "nodeweave: name the port with --com N, or with --device IP --port N\n";
        return kExitUsage;
    }
    auto devices = load_list(o, err);
    if (!devices) return kExitRefused;
    // devices->size() marks not found; the check below then reports the port as missing.
    std::size_t index = devices->size();
    int port = o.port;
    if (by_com) {
        if (const auto at = find_com(*devices, o.com)) {
            index = at->first;
            port = at->second;
        }
    } else {
        const auto ip = parse_ipv4(o.device.devices.front());
        for (std::size_t i = 0; ip && i < devices->size(); ++i)
            if ((*devices)[i].ip() == format_ipv4(*ip)) index = i;
    }
    // Besides a missing entry, a port beyond the entry's count or one not selected counts as
    // absent.
    if (index == devices->size() || port > (*devices)[index].port_count ||
        (*devices)[index].state[static_cast<std::size_t>(port - 1)] == kVcomPortNotSelected) {
        err << "nodeweave: no such port in the virtual COM list\n";
        return kExitNotFound;
    }
    // The daemon is needed only once the port is known to exist.
    if (!daemon_ready(err)) return kExitRefused;
    VcomDevice& d = (*devices)[index];
    // Taken before release so the message names the mapping just removed.
    const std::string mapping = vcom_mapping_text(d, port);
    release_vcom_port(d, port, VcomEndpoint{&err, {}});
    out << "Released port " << port << " of " << d.ip() << " (" << mapping << ")\n";
    bool all = true;
    // For an applied device the password is read now and the catalog chosen, default or from
    // --catalog; a copy made for just the released port is applied with disabling set.
    if (d.applied) {
        // The device's virtual COM mode is switched off for the released port.
        PreparedDevices prepared;
        auto password = read_login_password(o.device.password_stdin, in, err);
        if (!password) return kExitUsage;
        prepared.credentials.password = *password;
        prepared.catalog =
            o.device.catalog.empty() ? ModelCatalog::find_default() : ModelCatalog(o.device.catalog);
        VcomDevice copy = vcom_release_copy(d, {port});
        all = apply_and_report({&copy}, true, apply_settings(prepared, ""), out, err);
    }
    // The entry leaves the list once vcom_device_in_use reports none of its ports in use;
    // otherwise it stays.
    if (!vcom_device_in_use(d)) devices->erase(devices->begin() + static_cast<std::ptrdiff_t>(index));
    if (!save_list(o, *devices, err)) return kExitRefused;
    return all ? kExitOk : kExitRefused;
}

// ---------------------------------------------------------------- sync

int run_sync(const VcomOptions& o, std::ostream& out, std::ostream& err) {
    // Conflicts are printed on standard output and still end with kExitOk; only a missing list or
    // daemon gives kExitRefused.
    const auto devices = load_list(o, err);
    if (!devices) return kExitRefused;
    if (!daemon_ready(err)) return kExitRefused;
    const std::string conflicts = check_vcom_list(*devices, VcomEndpoint{&err, {}});
    if (conflicts.empty())
        out << "Every mapping of the list agrees with the virtual COM ports.\n";
    else
        out << conflicts;
    return kExitOk;
}

} // namespace

// Each subcommand has its own VcomOptions in a shared_ptr held by its handler;
// require_subcommand(1) makes a bare vcom a parse error.
void add_vcom_commands(CommandSet& commands) {
    CLI::App* vcom = commands.app().add_subcommand(
        "vcom", "Virtual COM ports (ttyNW<n>) tunnelled to device ports, through nodeweave-vcomd");
    vcom->require_subcommand(1);
    // Every vcom subcommand registers --list through this helper.
    const auto list_option = [](CLI::App* cmd, VcomOptions& o) {
        cmd->add_option("--list", o.list_file,
                        "The virtual COM list file (default: Devices.ini in the data folder)")
            ->type_name("FILE");
    };

    {
        auto o = std::make_shared<VcomOptions>();
        CLI::App* cmd =
            vcom->add_subcommand("list", "Print the virtual COM list: device ports and their COM ports");
        list_option(cmd, *o);
        cmd->add_flag("--json", o->json, "Print JSON");
        commands.add(cmd, [o](const Streams& io) { return run_list(*o, io.out, io.err); });
    }
    {
        auto o = std::make_shared<VcomOptions>();
        CLI::App* cmd = vcom->add_subcommand(
            "status", "Print each virtual COM port's link, applications and byte counters from the daemon");
        list_option(cmd, *o);
        cmd->add_option("--com", o->com, "Only COM N")->type_name("N");
        cmd->add_flag("--json", o->json, "Print JSON");
        commands.add(cmd, [o](const Streams& io) { return run_status(*o, io.out, io.err); });
    }
    {
        auto o = std::make_shared<VcomOptions>();
        CLI::App* cmd = vcom->add_subcommand("map", "Map a device's serial port to a virtual COM port");
        DeviceOptionSet takes;
        takes.login = Login::none;
        takes.catalog = true;
        takes.several = true; // a device that does not answer is still mapped, with a warning
        takes.device_help = "Device address (found with a unicast search for its model and port count)";
        add_device_options(*cmd, o->device, takes);
        list_option(cmd, *o);
        cmd->add_option("--port", o->port, "Serial port number of the device, from 1")->required();
        cmd->add_option("--com", o->com, "COM number 1..256 (default: the current one, else the first free)")
            ->type_name("N");
        cmd->add_flag("--server", o->server,
                      "The device is the TCP server and this workstation connects (default)");
        cmd->add_flag("--client", o->client, "The device is the TCP client and this workstation listens");
        cmd->add_option("--tcp-port", o->tcp_port,
                        "The device's TCP port in server mode (default 4659 + port)")
            ->type_name("P");
        cmd->add_option("--listen-port", o->listen_port,
                        "The port this workstation listens on in client mode")
            ->type_name("P");
        cmd->add_flag("--restore", o->restore, "Restore a failed connection (server mode)");
        commands.add(cmd, [o](const Streams& io) { return run_map(*o, io.in, io.out, io.err); });
    }
    {
        auto o = std::make_shared<VcomOptions>();
        CLI::App* cmd = vcom->add_subcommand(
            "unmap",
            "Release a port: remove its virtual COM port (and switch the device's virtual COM mode off "
            "when the settings were applied)");
        list_option(cmd, *o);
        cmd->add_option("--com", o->com, "The COM number")->type_name("N");
        // unmap registers --device itself, expected once, instead of using add_device_options, so
        // exactly one address goes with --port.
        cmd->add_option("--device", o->device.devices, "Device address, with --port")
            ->type_name("IP")
            ->expected(1);
        cmd->add_option("--port", o->port, "Serial port number of the device, from 1");
        cmd->add_flag("--password-stdin", o->device.password_stdin,
                      "Read the password from the first line of standard input (else NODEWEAVE_PASSWORD)");
        cmd->add_option("--catalog", o->device.catalog, "Model capability file instead of Portlyn.ini")
            ->type_name("FILE");
        commands.add(cmd, [o](const Streams& io) { return run_unmap(*o, io.in, io.out, io.err); });
    }
    {
        auto o = std::make_shared<VcomOptions>();
        CLI::App* cmd = vcom->add_subcommand(
            "apply", "Write each listed port's link mode, TCP port and virtual COM mode into its device");
        list_option(cmd, *o);
        cmd->add_flag("--password-stdin", o->device.password_stdin,
                      "Read the password from the first line of standard input (else NODEWEAVE_PASSWORD)");
        // capture_default_str shows the default wait in the help.
        cmd->add_option("--wait", o->device.wait_seconds, "Seconds the devices may take to answer the search")
            ->capture_default_str();
        cmd->add_option("--bind", o->device.bind, "Local address to bind UDP 55954 to for the search")
            ->type_name("ADDR");
        cmd->add_option("--catalog", o->device.catalog, "Model capability file instead of Portlyn.ini")
            ->type_name("FILE");
        cmd->add_option("--local-ip", o->local_ip,
                        "This workstation's address for devices in client mode (default: the address the "
                        "route to each device leaves from)")
            ->type_name("ADDR");
        commands.add(cmd, [o](const Streams& io) { return run_apply(*o, io.in, io.out, io.err); });
    }
    {
        auto o = std::make_shared<VcomOptions>();
        CLI::App* cmd = vcom->add_subcommand(
            "sync", "Check every mapping of the list against the daemon and rewrite the ports that differ");
        list_option(cmd, *o);
        commands.add(cmd, [o](const Streams& io) { return run_sync(*o, io.out, io.err); });
    }
}

} // namespace nw::cli
