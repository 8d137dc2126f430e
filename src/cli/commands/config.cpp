// The configuration commands: type, port get|set, delimiters get|set, snmp get|set and info. Each
// finds its devices with a unicast search first, then talks to them over TCP. The password comes
// from NODEWEAVE_PASSWORD or from standard input (--password-stdin), never from the command line.
#include "command_set.h"
#include "config_json.h"
#include "config_target.h"
#include "exit_codes.h"
#include "terminal_operator.h"

#include "commands/advanced_delimiter.h"
#include "commands/device_actions.h"
#include "commands/discovery_workstation.h"
#include "commands/login_commands.h"
#include "commands/port_settings.h"
#include "commands/snmp.h"
#include "common/fixed_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace nw::cli {

namespace {

using Login = DeviceOptionSet::Login;

// Each subcommand gets its own instance (made in add_config_commands), and fields for options a
// subcommand does not register keep their defaults.
struct ConfigOptions {
    DeviceOptions device;
    // 0 stands for "not given"; check_port_choice relies on it.
    int port = 0;                                       // --port N (serial port, from 1)
    bool all_ports = false;                             // --all-ports
    std::string from;                                   // --from FILE.json (port set)
    bool restart = false;                               // port set, delimiters set --restart
    // Optional, so a text not given stays distinct from an empty text and keeps the device's
    // value.
    std::optional<std::string> name, location, contact; // snmp set
    // Empty means the direction was not given and the device's rules for it are kept.
    std::optional<std::string> serial_to_network, network_to_serial; // delimiters set
};

// Exactly one of --port and --all-ports.
bool check_port_choice(const ConfigOptions& o, std::ostream& err) {
    // Both given or neither compare equal and are refused: port 0 without --all-ports gives false
    // == false.
    if (o.all_ports == (o.port != 0)) {
        err << "nodeweave: give either --port N or --all-ports (see --help)\n";
        return false;
    }
    return true;
}

// The serial ports a command acts on: the one named, or every port of the device's model.
std::vector<int> ports_of(const ConfigOptions& o, const DeviceRecord& d, const ModelCatalog& catalog) {
    // Without --all-ports the list holds only the named port; it is checked elsewhere against the
    // device.
    if (!o.all_ports) return {o.port};
    // The catalog's port count for the model is used, with the search reply's count, capped at
    // 255, passed to the lookup; the result is clamped to 0..kMaxPortNumber, so a negative catalog
    // value gives no ports.
    const std::int32_t count = std::clamp<std::int32_t>(
        catalog.lookup_model_int(bounded_text(d.model, sizeof d.model), kKeyPorts,
                                 static_cast<std::int32_t>(std::min<std::uint32_t>(d.serial_ports, 255))),
        0, kMaxPortNumber);
    std::vector<int> ports;
    // Ports are numbered from 1: a count of 4 gives 1, 2, 3, 4, and a count of 0 gives an empty
    // list.
    for (int p = 1; p <= count; ++p) ports.push_back(p);
    return ports;
}

// Several devices of one command: each found, with the command line's password and its
// configuration type known.
struct Targets {
    // Filled by prepare_devices: the lookup, catalog and credentials of the command line.
    PreparedDevices prepared;
    ConfigContext context;
    // Copies of the found records, each carrying the credentials.
    std::vector<DeviceRecord> devices;
};

// On failure returns nullptr with code set to prepare_devices' exit code; on success code is left
// as it was.
std::unique_ptr<Targets> prepare_targets(const DeviceOptions& o, std::istream& in, std::ostream& err, int& code) {
    auto t = std::make_unique<Targets>();
    if (const auto c = prepare_devices(o, in, err, t->prepared)) {
        code = *c;
        return nullptr;
    }
    t->context.catalog = t->prepared.catalog;
    // Each record is copied, so the credentials and login mark are written into the copy and the
    // lookup's records stay as found.
    for (const DeviceRecord* r : t->prepared.lookup.targets()) {
        DeviceRecord d = *r;
        put_bounded_text(d.user_name, sizeof d.user_name, t->prepared.credentials.user);
        put_bounded_text(d.password, sizeof d.password, t->prepared.credentials.password);
        d.logged_in = 1;
        // A device whose protocol level is still 0 is probed here, so every target has its
        // configuration type before any exchange.
        if (d.protocol_level == 0) probe_config_type(d);
        t->devices.push_back(d);
    }
    return t;
}

// The worse of two exit codes: usage before refused before not found before ok.
int worse(int a, int b) {
    // Usage ranks 3, refused 2, not found 1, and any other code 0 like kExitOk; on a tie the first
    // argument is kept, e.g. worse(kExitNotFound, kExitRefused) gives kExitRefused.
    const auto rank = [](int c) { return c == kExitUsage ? 3 : c == kExitRefused ? 2 : c == kExitNotFound ? 1 : 0; };
    return rank(b) > rank(a) ? b : a;
}

// With --all-ports there is no single port to check; otherwise a port the device lacks sets the
// usage code and stops the command.
bool check_port(const ConfigOptions& o, const ConfigTarget& t, std::ostream& err, int& exit_code) {
    if (o.all_ports) return true;
    if (const auto problem = check_port_number(t.device, o.port)) {
        err << "nodeweave: --port: " << *problem << '\n';
        exit_code = kExitUsage;
        return false;
    }
    return true;
}

// The exit code and message for an exchange that gave nothing.
int exchange_failure(const ExchangeReport& r, const DeviceRecord& device, const std::string& type, const char* what,
                     std::ostream& err);
// The ConfigTarget form forwards its device and configuration type.
int exchange_failure(const ExchangeReport& r, const ConfigTarget& t, const char* what, std::ostream& err) {
    return exchange_failure(r, t.device, t.type, what, err);
}
// The checks follow the exchange's order (connect, send, password, any reply at all), so the
// message names the first step that failed; every branch returns the exit code outcome_of derives
// from the report.
int exchange_failure(const ExchangeReport& r, const DeviceRecord& device, const std::string& type, const char* what,
                     std::ostream& err) {
    // A local wrapper so the body names the device as t.device.
    struct {
        const DeviceRecord& device;
    } t{device};
    if (!r.connected) {
        if (const auto failure = connect_failure_text(r.connect_failure))
            err << "nodeweave: error: " << one_line(*failure) << '\n';
        // The type chooses the TCP port shown, the one the connection was tried on.
        err << "nodeweave: cannot connect to " << model_and_ip(t.device) << " on TCP port "
            << config_port(type) << '\n';
        return exit_code_of(outcome_of(r));
    }
    if (!r.sent) {
        err << "nodeweave: the request to " << model_and_ip(t.device) << " could not be sent\n";
        return exit_code_of(outcome_of(r));
    }
    if (r.refused()) {
        err << "nodeweave: " << model_and_ip(t.device) << " refused the password\n";
        return exit_code_of(outcome_of(r));
    }
    // Status still unknown and no reply bit seen: the TCP connection was accepted but nothing came
    // back.
    if (r.status == kStatusUnknown && r.seen == 0) {
        err << "nodeweave: " << model_and_ip(t.device) << " took the connection but did not answer"
            << (r.peer_closed ? " (connection closed)" : "") << '\n';
        return exit_code_of(outcome_of(r));
    }
    // Partial replies print both masks in hex, e.g. "replies 0x3 of 0x7" when two of three
    // expected replies arrived; 64 bytes leave room for two 32-bit values.
    char mask[64];
    std::snprintf(mask, sizeof mask, "replies 0x%X of 0x%X", r.seen, r.expected);
    err << "nodeweave: " << model_and_ip(t.device) << " did not answer " << what << " completely (" << mask
        << (r.status == kStatusUnknown ? ", no login status" : "")
        << (r.peer_closed ? ", connection closed" : "") << ")\n";
    return exit_code_of(outcome_of(r));
}

// Strings are printed bare, without JSON quotes; other values as compact JSON, such as true or
// 9600.
void print_fields(const nlohmann::ordered_json& object, std::ostream& out) {
    for (const auto& item : object.items()) {
        out << item.key() << ": ";
        if (item.value().is_string())
            out << item.value().get<std::string>();
        else
            out << item.value().dump();
        out << '\n';
    }
}

void print_json(const nlohmann::ordered_json& object, std::ostream& out) {
    // Indent of 2, non-ASCII kept as is, and bytes that are not valid UTF-8 replaced by U+FFFD
    // instead of making dump throw.
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// JSON with --json, else one "key: value" line a field.
void print_object(const nlohmann::ordered_json& object, bool json, std::ostream& out) {
    if (json) print_json(object, out);
    else print_fields(object, out);
}

// Needs no login; the device is found and its type probed when unknown, then shown as JSON or as
// one line with the TCP port.
int run_type(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    nlohmann::ordered_json result = {{"model", bounded_text(t->device.model, sizeof t->device.model)},
                                     {"ip", format_ipv4(t->device.ip)},
                                     {"protocol_level", t->device.protocol_level},
                                     {"probed", t->probed},
                                     {"config_type", t->type},
                                     {"config_port", config_port(t->type)},
                                     {"lu_family", is_lu_family(t->type)},
                                     {"zema_family", is_zema_family(t->type)}};
    if (o.device.json)
        print_json(result, out);
    else
        out << t->type << " (TCP port " << config_port(t->type) << ")\n";
    return kExitOk;
}

int run_port_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // The choice of ports is checked before anything goes on the network.
    if (!check_port_choice(o, err)) return kExitUsage;
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The first port that fails ends the command with its exit code; the ports read before it are
    // not printed.
    for (int port : ports_of(o, t->device, t->context.catalog)) {
        ExchangeReport report;
        const auto settings = get_port_settings(t->device, port, t->context, &report);
        if (!settings) return exchange_failure(report, *t, "the port settings", err);
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        // The port number is a key only with --all-ports, so a single port's output has none.
        if (o.all_ports) object["port"] = port;
        object.update(port_settings_json(*settings));
        list.push_back(std::move(object));
    }
    if (!o.all_ports) {
        // Without --all-ports the list holds exactly one object.
        print_object(list.at(0), o.device.json, out);
    } else if (o.device.json) {
        print_json(list, out);
    } else {
        for (const auto& object : list) {
            // Text output heads each port with "COMn"; the port key is then printed again among
            // the fields.
            out << "COM" << object["port"].get<int>() << '\n';
            print_fields(object, out);
        }
    }
    return kExitOk;
}

// The file's settings for one port: the object, or with --all-ports an array's element for the port.
const nlohmann::json& settings_for_port(const nlohmann::json& doc, int port) {
    // One object applies to every port. In an array the first object whose "port" equals the
    // number wins, else the element at index port - 1: for [a, b] without port keys, port 2 takes
    // b. run_port_set has checked that the array holds at least one element a port, so that index
    // stays inside it.
    if (!doc.is_array()) return doc;
    for (const auto& item : doc)
        if (item.is_object() && item.contains("port") && item["port"] == port) return item;
    return doc.at(static_cast<std::size_t>(port - 1));
}

// The settings a file asks for without its "port" key.
nlohmann::json without_port(const nlohmann::json& doc) {
    // A copy, so the parsed document keeps its port keys for settings_for_port.
    nlohmann::json d = doc;
    d.erase("port");
    return d;
}

// Sends the restart a device needs to take new port settings.
bool restart_device(const DeviceRecord& d, PreparedDevices& p, std::ostream& err) {
    // The reboot goes through the same command path as the device commands, with messages on err
    // and the lookup's search service.
    TerminalOperator op(err, true);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    // send_reboot takes a modifiable record, so it gets a copy and the caller's record stays as it
    // was; only Outcome::done counts as sent.
    DeviceRecord copy = d;
    return send_reboot(c, copy) == Outcome::done;
}

int run_port_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!check_port_choice(o, err)) return kExitUsage;
    // The file is read before anything goes on the network: a bad file changes nothing.
    const auto text = read_small_file(o.from);
    if (!text) {
        err << "nodeweave: cannot read " << o.from << '\n';
        return kExitUsage;
    }
    // Parsed without a callback and with exceptions off: invalid text gives a discarded value
    // instead of throwing.
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded()) {
        err << "nodeweave: " << o.from << " is not valid JSON\n";
        return kExitUsage;
    }
    // An array names one object a port, which only --all-ports can use.
    if (doc.is_array() && !o.all_ports) {
        err << "nodeweave: " << o.from << " lists several ports: give --all-ports\n";
        return kExitUsage;
    }
    // Every object is checked first (the link section is checked against each port's layout when
    // that port has been read).
    for (const auto& object : doc.is_array() ? doc : nlohmann::json::array({doc})) {
        // The port key only picks an array's element, so it is removed before the settings checks.
        nlohmann::json plain = object.is_object() ? without_port(object) : object;
        std::string problem;
        // The link section gets only its standalone check here and is removed before the trial
        // apply; a problem in it skips that apply.
        if (plain.is_object() && plain.contains("link")) {
            problem = check_link_json(plain["link"]);
            plain.erase("link");
        }
        // A trial apply on default settings, so unknown keys or bad values stop the command before
        // any device is contacted.
        PortSettings probe_apply;
        if (problem.empty()) problem = apply_port_settings_json(plain, probe_apply);
        if (!problem.empty()) {
            err << "nodeweave: " << o.from << ": " << problem << '\n';
            return kExitUsage;
        }
    }

    int code = kExitOk;
    auto t = prepare_targets(o.device, in, err, code);
    if (!t) return code;
    // The first device named sets the model and the port list used for every device.
    const DeviceRecord& first = t->devices.front();
    const std::string model = bounded_text(first.model, sizeof first.model);
    if (!o.all_ports)
        if (const auto problem = check_port_number(first, o.port)) {
            err << "nodeweave: --port: " << *problem << '\n';
            return kExitUsage;
        }
    const std::vector<int> ports = ports_of(o, first, t->context.catalog);
    // An array needs an object for each port: two objects for a four-port model are refused.
    if (doc.is_array() && doc.size() < ports.size()) {
        err << "nodeweave: " << o.from << " lists " << doc.size() << " ports; " << model << " has " << ports.size()
            << '\n';
        return kExitUsage;
    }
    // Devices the lookup did not find start the result at not found; later problems can only raise
    // it through worse.
    int result = t->prepared.lookup.missing() > 0 ? kExitNotFound : kExitOk;
    for (const DeviceRecord& d : t->devices) {
        // The devices after the first take the settings only when they are of its model.
        if (bounded_text(d.model, sizeof d.model) != model) {
            err << "nodeweave: " << model_and_ip(d) << " skipped: not a " << model << '\n';
            result = worse(result, kExitRefused);
            continue;
        }
        // The type is used only for the exit code and message of a failed exchange.
        const std::string type = resolve_config_type(d, t->context.catalog);
        bool all_taken = true;
        for (int port : ports) {
            const nlohmann::json wanted = without_port(settings_for_port(doc, port));
            // Read first, so that a link section that does not fit this port's layout is refused
            // before anything is written.
            ExchangeReport read;
            // A port whose settings cannot be read is skipped and the next port tried; the device
            // then gets no restart.
            const auto current = get_port_settings(d, port, t->context, &read);
            if (!current) {
                all_taken = false;
                result = worse(result, exchange_failure(read, d, type, "the port settings", err));
                continue;
            }
            // The file's keys are tried on a copy of this port's current settings, so a link
            // section that does not fit is refused here with the usage code, and only this port is
            // skipped.
            PortSettings trial = *current;
            if (const std::string problem = apply_port_settings_json(wanted, trial); !problem.empty()) {
                err << "nodeweave: " << model_and_ip(d) << " COM" << port << ": " << problem << '\n';
                all_taken = false;
                result = worse(result, kExitUsage);
                continue;
            }
            // Keys the file leaves out keep the port's current values.
            const PortWrite w = write_port_settings(
                d, port, [&](PortSettings& s) { apply_port_settings_json(wanted, s); }, t->context);
            if (w.outcome == Outcome::done) {
                out << "Port " << port << " of " << model_and_ip(d) << " set.\n";
                continue;
            }
            all_taken = false;
            // The device answered the write but reports other values for the listed fields.
            if (!w.differing.empty()) {
                err << "nodeweave: " << model_and_ip(d) << " port " << port << " confirmed other values for:";
                for (const auto& f : w.differing) err << ' ' << f;
                err << '\n';
                result = worse(result, exit_code_of(w.outcome));
                continue;
            }
            // read_failed tells which step failed inside the write: reading the settings again, or
            // writing the new ones.
            result = worse(result, exchange_failure(w.report, d, type,
                                                    w.read_failed ? "the port settings" : "the new settings", err));
        }
        // Restart only a device of which every port took the settings; a restart that is not sent
        // counts as refused.
        if (o.restart && all_taken) {
            if (restart_device(d, t->prepared, err)) out << "Restart sent to " << model_and_ip(d) << ".\n";
            else result = worse(result, kExitRefused);
        }
    }
    // The worst code over every device and port, in the order of worse.
    return result;
}

// One direction's rules as the command line gives them: "off", or a comma list of "timer=MS",
// "timer=auto:MS", "max=BYTES" and "chars=0xHH[HH]"; the rules not named are off.
std::optional<std::string> read_rules(const std::string& text, bool serial_to_network, DelimiterRuleControls& r) {
    // Reset first, so each rule not named is off and "off" alone turns the whole direction off;
    // returns a problem text, or nothing when the text is accepted.
    r = DelimiterRuleControls{};
    if (text == "off") return std::nullopt;
    std::size_t at = 0;
    // The loop runs while at <= size, so an empty text or a trailing comma leaves an empty last
    // rule, refused for lacking "="; after the last rule at becomes size + 1 and the loop ends.
    while (at <= text.size()) {
        // find gives npos after the last comma; min clamps it to the size so the last rule runs to
        // the end of the text.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string rule = text.substr(at, comma - at);
        const std::size_t eq = rule.find('=');
        const std::string name = rule.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : rule.substr(eq + 1);
        // Refuses a rule without "=" or with nothing after it, as "timer" or "timer=".
        if (eq == std::string::npos || value.empty()) return "\"" + rule + "\": expected NAME=VALUE";
        // A name given twice keeps its later value.
        if (name == "timer") {
            r.timer = true;
            r.timer_text = value;
            // A prefix test: "timer=auto:50" sets the automatic timer and keeps "50" as the timer
            // text.
            if (value.rfind("auto:", 0) == 0) {
                if (!serial_to_network) return std::string("an automatic timer is offered from serial to network only");
                r.automatic = true;
                r.timer_text = value.substr(5);
            }
        } else if (name == "max") {
            r.max_bytes = true;
            r.max_text = value;
        } else if (name == "chars") {
            // Accepts "0x" or "0X" with two or four hex digits: "0x0d" is one byte and "0x0d0a"
            // two, while "0xd" is too short and "0x0d0" fails the even-length test.
            if (value.size() < 4 || value.size() > 6 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X') ||
                value.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos || value.size() % 2 != 0)
                return "\"" + value + "\": expected 0x and one or two bytes in hex, as 0x0d or 0x0d0a";
            r.characters = true;
            r.characters_text = value;
        } else {
            return "\"" + name + "\": expected timer, max or chars";
        }
        // Steps past the comma to the next rule.
        at = comma + 1;
    }
    return std::nullopt;
}

int run_delimiters_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!check_port_choice(o, err)) return kExitUsage;
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // The first port that fails ends the command; the ports read before it are not printed.
    for (int port : ports_of(o, t->device, t->context.catalog)) {
        ExchangeReport report;
        const auto settings = get_port_settings(t->device, port, t->context, &report);
        if (!settings) return exchange_failure(report, *t, "the port settings", err);
        // Unlike port get, every object holds its port number, also for a single port.
        nlohmann::ordered_json object = {{"port", port}};
        object.update(delimiters_json(*settings));
        list.push_back(std::move(object));
    }
    if (o.device.json) {
        // With --all-ports the whole array, else the single object.
        print_json(o.all_ports ? list : list.at(0), out);
        return kExitOk;
    }
    for (const auto& object : list) {
        // Ports on old-style delimiters are marked; each direction's rules follow on their own
        // line as key=value pairs.
        out << "COM" << object["port"].get<int>() << (object["new_delimiter"].get<bool>() ? "" : " (old-style delimiters)")
            << '\n';
        for (const char* direction : {"serial_to_network", "network_to_serial"}) {
            out << "  " << direction << ":";
            for (const auto& item : object[direction].items())
                out << ' ' << item.key() << '=' << (item.value().is_string() ? item.value().get<std::string>() : item.value().dump());
            out << '\n';
        }
    }
    return kExitOk;
}

int run_delimiters_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!check_port_choice(o, err)) return kExitUsage;
    // At least one direction is needed; a direction not given keeps the device's rules.
    if (!o.serial_to_network && !o.network_to_serial) {
        err << "nodeweave: delimiters set needs --serial-to-network or --network-to-serial\n";
        return kExitUsage;
    }
    AdvancedDelimiterControls given;
    // Both directions' rules are read before anything goes on the network; the third member is
    // true only for serial to network, the one direction that takes an automatic timer.
    for (const auto& [text, rule, sn] : {std::tuple{&o.serial_to_network, &given.serial_to_network, true},
                                         std::tuple{&o.network_to_serial, &given.network_to_serial, false}}) {
        if (!*text) continue;
        if (const auto problem = read_rules(**text, sn, *rule)) {
            err << "nodeweave: --" << (sn ? "serial-to-network" : "network-to-serial") << ": " << *problem << '\n';
            return kExitUsage;
        }
    }
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;
    int result = kExitOk;
    bool all_taken = true;
    for (int port : ports_of(o, t->device, t->context.catalog)) {
        ExchangeReport read;
        const auto current = get_port_settings(t->device, port, t->context, &read);
        if (!current) return exchange_failure(read, *t, "the port settings", err);
        // Only ports on new-style delimiters take these rules; another port is skipped as refused
        // and the device then gets no restart.
        if (current->new_delimiter != 1) {
            err << "nodeweave: COM" << port << " of " << model_and_ip(t->device)
                << " uses the old-style delimiters (sn_delim_kind, sn_delim_value in port set)\n";
            result = worse(result, kExitRefused);
            all_taken = false;
            continue;
        }
        // A direction not given keeps the device's rules; the rules go through the dialog's checks.
        AdvancedDelimiterControls controls = show_advanced_delimiters(*current);
        if (o.serial_to_network) controls.serial_to_network = given.serial_to_network;
        if (o.network_to_serial) controls.network_to_serial = given.network_to_serial;
        PortSettings blocks = *current;
        // A refused rule stops the command with the usage code; ports written before this one keep
        // their new rules.
        if (const auto problem = take_advanced_delimiters(controls, blocks)) {
            err << "nodeweave: " << (problem->serial_to_network ? "--serial-to-network" : "--network-to-serial") << ": "
                << one_line(problem->text) << '\n';
            return kExitUsage;
        }
        // Only the delimiter fields are copied from the checked blocks, so every other setting
        // keeps the value write_port_settings holds for the port.
        const PortWrite w = write_port_settings(
            t->device, port,
            [&](PortSettings& s) {
                s.new_delimiter = 1;
                s.sn_flags = blocks.sn_flags;
                s.sn_timer = blocks.sn_timer;
                s.sn_len = blocks.sn_len;
                s.sn_char1 = blocks.sn_char1;
                s.sn_char2 = blocks.sn_char2;
                s.sn_spare = blocks.sn_spare;
                s.sn_max_bytes = blocks.sn_max_bytes;
                s.ns_flags = blocks.ns_flags;
                s.ns_timer = blocks.ns_timer;
                s.ns_len = blocks.ns_len;
                s.ns_char1 = blocks.ns_char1;
                s.ns_char2 = blocks.ns_char2;
                s.ns_spare = blocks.ns_spare;
                s.ns_max_bytes = blocks.ns_max_bytes;
            },
            t->context);
        if (w.outcome == Outcome::done) {
            out << "Delimiters of port " << port << " of " << model_and_ip(t->device) << " set.\n";
            continue;
        }
        // Any port not done keeps the device from being restarted.
        all_taken = false;
        if (!w.differing.empty()) {
            err << "nodeweave: " << model_and_ip(t->device) << " port " << port << " confirmed other values for:";
            for (const auto& f : w.differing) err << ' ' << f;
            err << '\n';
            result = worse(result, exit_code_of(w.outcome));
            continue;
        }
        result = worse(result, exchange_failure(w.report, *t, "the new settings", err));
    }
    // Restart only when every port took the rules; a restart that is not sent counts as refused.
    if (o.restart && all_taken) {
        if (restart_device(t->device, t->prepared, err)) out << "Restart sent to " << model_and_ip(t->device) << ".\n";
        else result = worse(result, kExitRefused);
    }
    return result;
}

int run_snmp_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    ExchangeReport report;
    // On success the device's three texts are read into info.
    const auto info = get_snmp_texts(t->device, t->context, &report);
    if (!info) return exchange_failure(report, *t, "the SNMP texts", err);
    // bounded_text reads at most the field's size, so a text without a terminator does not run
    // past its field.
    nlohmann::ordered_json object = {
        {"snmp_name", bounded_text(info->snmp_name, sizeof info->snmp_name)},
        {"snmp_location", bounded_text(info->snmp_location, sizeof info->snmp_location)},
        {"snmp_contact", bounded_text(info->snmp_contact, sizeof info->snmp_contact)}};
    print_object(object, o.device.json, out);
    return kExitOk;
}

int run_snmp_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // At least one text must be given; each one left out keeps the device's value.
    if (!o.name && !o.location && !o.contact) {
        err << "nodeweave: snmp set needs at least one of --name, --location, --contact\n";
        return kExitUsage;
    }
    const SnmpTexts texts{o.name, o.location, o.contact};
    // The texts are checked before any device is contacted, so a text the check refuses changes
    // nothing.
    if (const auto problem = check_snmp_texts(texts)) {
        err << "nodeweave: " << one_line(*problem) << '\n';
        return kExitUsage;
    }
    int code = kExitOk;
    auto t = prepare_targets(o.device, in, err, code);
    if (!t) return code;
    // Devices the lookup did not find start the result at not found.
    int result = t->prepared.lookup.missing() > 0 ? kExitNotFound : kExitOk;
    bool failed = false;
    // Each device keeps its own values of the texts not given.
    for (const DeviceRecord& d : t->devices) {
        const SnmpWrite w = write_snmp_texts(d, texts, t->context);
        if (w.outcome == Outcome::done) {
            // The per-device line is printed only when several devices were named.
            if (t->devices.size() > 1) out << model_and_ip(d) << ": set\n";
            continue;
        }
        failed = true;
        // Failures of the exchange itself, or of the read before the write, go through
        // exchange_failure with the device's own configuration type; a device that answered but
        // did not take the texts gets the set-failed message.
        if (w.read_failed || !w.report.connected || !w.report.sent || w.report.refused()) {
            result = worse(result, exchange_failure(w.report, d, resolve_config_type(d, t->context.catalog),
                                                    "the SNMP texts", err));
            continue;
        }
        err << "nodeweave: error: " << one_line(OperatorText(snmp_text::set_failed, device_text_args(d))) << '\n';
        result = worse(result, exit_code_of(w.outcome));
    }
    // The closing message needs every device to be done; the exit code can still be not found when
    // a named device was missing.
    if (!failed) out << snmp_text::set_ok << '\n';
    return result;
}

int run_info(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    ExchangeReport report;
    auto info = get_device_info(t->device, t->context, &report);
    if (!info) return exchange_failure(report, *t, "the device information", err);
    // The block's model and port count come from the device's search reply.
    std::memcpy(info->model, t->device.model, sizeof info->model);
    // Capped at 255 to fit the byte-sized field.
    info->ports = static_cast<std::uint8_t>(std::min<std::uint32_t>(t->device.serial_ports, 255));
    const auto object = device_info_json(*info);
    print_object(object, o.device.json, out);
    return kExitOk;
}

} // namespace

void add_config_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    // The option set of these commands; `type` needs no password but takes --password-stdin.
    const auto over_tcp = [](bool json, Login login = Login::password) {
        DeviceOptionSet takes;
        takes.login = login;
        takes.catalog = true;
        takes.json = json;
        return takes;
    };
    // The command's options, and what it runs with them.
    const auto add = [&commands](CLI::App* cmd, const DeviceOptionSet& takes,
                                 int (*run)(const ConfigOptions&, std::istream&, std::ostream&, std::ostream&)) {
        auto o = std::make_shared<ConfigOptions>();
        add_device_options(*cmd, o->device, takes);
        commands.add(cmd, [o, run](const Streams& io) { return run(*o, io.in, io.out, io.err); });
        return o;
    };

    // Needs no password, as the option set's comment says.
    add(app.add_subcommand("type", "Show a device's configuration type (probing it when unknown)"),
        over_tcp(true, Login::unused), run_type);

    CLI::App* port = app.add_subcommand("port", "Read or write the settings of serial ports");
    // "port" alone is a parse error: get or set must follow.
    port->require_subcommand(1);
    CLI::App* port_get = port->add_subcommand("get", "Print the settings of a serial port, or of every port");
    const auto get = add(port_get, over_tcp(true), run_port_get);
    port_get->add_option("--port", get->port, "Serial port number, from 1");
    port_get->add_flag("--all-ports", get->all_ports, "Every serial port of the model (with --json, an array)");
    // port set takes several devices, written one after another in the order named.
    DeviceOptionSet several = over_tcp(false);
    several.several = true;
    several.device_help = "The device to write; further devices of the same model follow in the order named (repeat "
                          "for several)";
    CLI::App* port_set = port->add_subcommand("set", "Write settings (keys as printed by port get --json)");
    const auto set = add(port_set, several, run_port_set);
    port_set->add_option("--port", set->port, "Serial port number, from 1");
    port_set->add_flag("--all-ports", set->all_ports,
                       "Every serial port of the model: the file holds one object for all, or an array of one a port");
    // Required: port set has no settings without a file.
    port_set->add_option("--from", set->from, "JSON file; keys it leaves out keep their values")
        ->type_name("FILE")
        ->required();
    port_set->add_flag("--restart", set->restart, "Restart each device whose ports all took the settings");

    CLI::App* delimiters = app.add_subcommand("delimiters", "Read or write the new-style packet delimiters of serial ports");
    delimiters->require_subcommand(1);
    CLI::App* delimiters_get = delimiters->add_subcommand("get", "Print the delimiter rules of a port, or of every port");
    const auto dget = add(delimiters_get, over_tcp(true), run_delimiters_get);
    delimiters_get->add_option("--port", dget->port, "Serial port number, from 1");
    delimiters_get->add_flag("--all-ports", dget->all_ports, "Every serial port of the model");
    CLI::App* delimiters_set = delimiters->add_subcommand(
        "set", "Write the delimiter rules of a direction: off, or timer=MS|timer=auto:MS, max=BYTES, chars=0xHH[HH]");
    // No --json option: delimiters set prints only confirmation lines.
    const auto dset = add(delimiters_set, over_tcp(false), run_delimiters_set);
    delimiters_set->add_option("--port", dset->port, "Serial port number, from 1");
    delimiters_set->add_flag("--all-ports", dset->all_ports, "Every serial port of the model");
    delimiters_set->add_option("--serial-to-network", dset->serial_to_network,
                               "Rules from serial to network, comma-separated (the others are off)")
        ->type_name("RULES");
    delimiters_set->add_option("--network-to-serial", dset->network_to_serial,
                               "Rules from network to serial, comma-separated (the others are off)")
        ->type_name("RULES");
    delimiters_set->add_flag("--restart", dset->restart, "Restart the device when every port took the rules");

    CLI::App* snmp = app.add_subcommand("snmp", "Read or write the SNMP name, location and contact");
    snmp->require_subcommand(1);
    add(snmp->add_subcommand("get", "Print the SNMP texts"), over_tcp(true), run_snmp_get);
    CLI::App* snmp_set = snmp->add_subcommand("set", "Write SNMP texts (at most 16 characters each)");
    // snmp set also takes several devices, each keeping its own values of the texts not given.
    DeviceOptionSet snmp_several = over_tcp(false);
    snmp_several.several = true;
    const auto texts = add(snmp_set, snmp_several, run_snmp_set);
    snmp_set->add_option("--name", texts->name, "SNMP name")->type_name("TEXT");
    snmp_set->add_option("--location", texts->location, "SNMP location")->type_name("TEXT");
    snmp_set->add_option("--contact", texts->contact, "SNMP contact")->type_name("TEXT");

    // Prints through device_info_json, as text lines or JSON.
    add(app.add_subcommand("info", "Print the device information (SNMP texts and addresses)"), over_tcp(true), run_info);
}

} // namespace nw::cli
