// The configuration commands: type, port get|set, snmp get|set and info. Each finds its device
// with a unicast search first, then runs one exchange over TCP. The password comes from
// NODEWEAVE_PASSWORD or from standard input (--password-stdin), never from the command line.
#include "command_set.h"
#include "config_json.h"
#include "config_target.h"
#include "exit_codes.h"
#include "terminal_operator.h"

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

namespace nw::cli {

namespace {

using Login = DeviceOptionSet::Login;

struct ConfigOptions {
    DeviceOptions device;
    int port = 0;                                       // --port N (serial port, from 1)
    std::string from;                                   // --from FILE.json (port set)
    std::optional<std::string> name, location, contact; // snmp set
};

bool check_port(const ConfigOptions& o, const ConfigTarget& t, std::ostream& err, int& exit_code) {
    if (const auto problem = check_port_number(t.device, o.port)) {
        err << "nodeweave: --port: " << *problem << '\n';
        exit_code = kExitUsage;
        return false;
    }
    return true;
}

// The exit code and message for an exchange that gave nothing.
int exchange_failure(const ExchangeReport& r, const ConfigTarget& t, const char* what, std::ostream& err) {
    if (!r.connected) {
        if (const auto failure = connect_failure_text(r.connect_failure))
            err << "nodeweave: error: " << one_line(*failure) << '\n';
        err << "nodeweave: cannot connect to " << model_and_ip(t.device) << " on TCP port "
            << config_port(t.type) << '\n';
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
    if (r.status == kStatusUnknown && r.seen == 0) {
        err << "nodeweave: " << model_and_ip(t.device) << " took the connection but did not answer"
            << (r.peer_closed ? " (connection closed)" : "") << '\n';
        return exit_code_of(outcome_of(r));
    }
    char mask[64];
    std::snprintf(mask, sizeof mask, "replies 0x%X of 0x%X", r.seen, r.expected);
    err << "nodeweave: " << model_and_ip(t.device) << " did not answer " << what << " completely (" << mask
        << (r.status == kStatusUnknown ? ", no login status" : "")
        << (r.peer_closed ? ", connection closed" : "") << ")\n";
    return exit_code_of(outcome_of(r));
}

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
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// JSON with --json, else one "key: value" line a field.
void print_object(const nlohmann::ordered_json& object, bool json, std::ostream& out) {
    if (json) print_json(object, out);
    else print_fields(object, out);
}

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
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;
    ExchangeReport report;
    const auto settings = get_port_settings(t->device, o.port, t->context, &report);
    if (!settings) return exchange_failure(report, *t, "the port settings", err);
    const auto object = port_settings_json(*settings);
    print_object(object, o.device.json, out);
    return kExitOk;
}

int run_port_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // The file is read before anything goes on the network: a bad file changes nothing.
    const auto text = read_small_file(o.from);
    if (!text) {
        err << "nodeweave: cannot read " << o.from << '\n';
        return kExitUsage;
    }
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded()) {
        err << "nodeweave: " << o.from << " is not valid JSON\n";
        return kExitUsage;
    }
    PortSettings probe_apply;
    if (const std::string problem = apply_port_settings_json(doc, probe_apply); !problem.empty()) {
        err << "nodeweave: " << o.from << ": " << problem << '\n';
        return kExitUsage;
    }

    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;

    // Keys the file leaves out keep the port's current values.
    const PortWrite w = write_port_settings(
        t->device, o.port, [&](PortSettings& s) { apply_port_settings_json(doc, s); }, t->context);
    if (w.outcome == Outcome::done) {
        out << "Port " << o.port << " of " << model_and_ip(t->device) << " set.\n";
        return kExitOk;
    }
    if (!w.differing.empty()) {
        err << "nodeweave: " << model_and_ip(t->device) << " port " << o.port << " confirmed other values for:";
        for (const auto& f : w.differing)
            err << ' ' << f;
        err << '\n';
        return exit_code_of(w.outcome);
    }
    return exchange_failure(w.report, *t, w.read_failed ? "the port settings" : "the new settings", err);
}

int run_snmp_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    ExchangeReport report;
    const auto info = get_snmp_texts(t->device, t->context, &report);
    if (!info) return exchange_failure(report, *t, "the SNMP texts", err);
    nlohmann::ordered_json object = {
        {"snmp_name", bounded_text(info->snmp_name, sizeof info->snmp_name)},
        {"snmp_location", bounded_text(info->snmp_location, sizeof info->snmp_location)},
        {"snmp_contact", bounded_text(info->snmp_contact, sizeof info->snmp_contact)}};
    print_object(object, o.device.json, out);
    return kExitOk;
}

int run_snmp_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!o.name && !o.location && !o.contact) {
        err << "nodeweave: snmp set needs at least one of --name, --location, --contact\n";
        return kExitUsage;
    }
    const SnmpTexts texts{o.name, o.location, o.contact};
    if (const auto problem = check_snmp_texts(texts)) {
        err << "nodeweave: " << one_line(*problem) << '\n';
        return kExitUsage;
    }
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    const SnmpWrite w = write_snmp_texts(t->device, texts, t->context);
    if (w.outcome == Outcome::done) {
        out << snmp_text::set_ok << '\n';
        return kExitOk;
    }
    if (w.read_failed || !w.report.connected || !w.report.sent || w.report.refused())
        return exchange_failure(w.report, *t, "the SNMP texts", err);
    err << "nodeweave: error: " << one_line(OperatorText(snmp_text::set_failed, device_text_args(t->device))) << '\n';
    return exit_code_of(w.outcome);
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

    add(app.add_subcommand("type", "Show a device's configuration type (probing it when unknown)"),
        over_tcp(true, Login::unused), run_type);

    CLI::App* port = app.add_subcommand("port", "Read or write the settings of one serial port");
    port->require_subcommand(1);
    CLI::App* port_get = port->add_subcommand("get", "Print the settings of a serial port");
    const auto get = add(port_get, over_tcp(true), run_port_get);
    port_get->add_option("--port", get->port, "Serial port number, from 1")->required();
    CLI::App* port_set = port->add_subcommand("set", "Write settings (keys as printed by port get --json)");
    const auto set = add(port_set, over_tcp(false), run_port_set);
    port_set->add_option("--port", set->port, "Serial port number, from 1")->required();
    port_set->add_option("--from", set->from, "JSON file; keys it leaves out keep their values")
        ->type_name("FILE")
        ->required();

    CLI::App* snmp = app.add_subcommand("snmp", "Read or write the SNMP name, location and contact");
    snmp->require_subcommand(1);
    add(snmp->add_subcommand("get", "Print the SNMP texts"), over_tcp(true), run_snmp_get);
    CLI::App* snmp_set = snmp->add_subcommand("set", "Write SNMP texts (at most 16 characters each)");
    const auto texts = add(snmp_set, over_tcp(false), run_snmp_set);
    snmp_set->add_option("--name", texts->name, "SNMP name")->type_name("TEXT");
    snmp_set->add_option("--location", texts->location, "SNMP location")->type_name("TEXT");
    snmp_set->add_option("--contact", texts->contact, "SNMP contact")->type_name("TEXT");

    add(app.add_subcommand("info", "Print the device information (SNMP texts and addresses)"), over_tcp(true), run_info);
}

} // namespace nw::cli
