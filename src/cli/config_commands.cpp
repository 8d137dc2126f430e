/*
 * The configuration commands each check their options, find one device by a unicast search and run
 * one exchange with it, writing results to `out` and failures to `err` and returning an exit code.
 * `prepare` builds the `Target` that every `run_` function works from: the open lookup, the device
 * record with the password stored in it, the catalog context and the resolved configuration type.
 * `exchange_failure` turns the `ExchangeReport` of a failed exchange into a message and an exit
 * code. `port set`, `snmp set` and `password` read or check their input before `prepare`, so bad
 * input stops them before any search. `login` and `password` run the shared command layer with a
 * `TerminalOperator`, answering its dialogs through `Form` objects instead of prompting.
 */
#include "config_commands.h"

#include "commands/discovery_workstation.h"
#include "commands/login_commands.h"
#include "commands/port_settings.h"
#include "commands/snmp.h"
#include "common/fixed_text.h"

#include "config_json.h"
#include "device_lookup.h"
#include "device_output.h"
#include "exit_codes.h"
#include "terminal_input.h"
#include "terminal_operator.h"

#include "config/config_exchanges.h"

#include <cstring>
#include <istream>
#include <memory>
#include <ostream>

namespace nw::cli {

namespace {


// The terminal operator of these commands answers no question with yes: none of them asks one.

// Everything a command needs once its device is found.
struct Target {
    DeviceLookup lookup; // the discovery the device was found with, open for the command
    DeviceRecord device;
    // The model catalog chosen in `prepare`; it is passed to every exchange and copied into the
    // `CommandContext` of login and password.
    ConfigContext context;
    // The configuration type resolved from the device record and the catalog; `config_port` maps
    // it to the TCP port the exchange uses.
    std::string type;
    // Set only when the protocol level was 0 and `probe_config_type` returned 1.
    bool probed = false;
};

// The model text is read no further than the record's fixed field, so an unterminated field still
// gives a bounded string; this prefix names the device in every message.
std::string model_and_ip(const DeviceRecord& d) {
    return bounded_text(d.model, sizeof d.model) + " " + format_ipv4(d.ip);
}

// A unicast search to the device's address. Two devices answering there are refused: the TCP
// exchange could not tell which of them it reached.
std::optional<DeviceRecord> find_device(DeviceLookup& lookup, Ipv4 ip, const ConfigOptions& o, std::ostream& err,
                                        int& exit_code) {
    // The search names a single device by its dotted address. A value back from `find` is the exit
    // code to hand on; no value means the device was found.
    if (const auto code = lookup.find({NamedDevice{format_ipv4(ip), ip, {}}}, o.bind, o.wait_seconds, err, false,
                                      "give them different addresses first")) {
        exit_code = *code;
        return std::nullopt;
    }
    // This relies on a successful `find` leaving at least one target.
    return *lookup.targets().front();
}

// Checks the options, reads the password, finds the device and resolves its configuration type
// (probing it when its protocol level is unknown).
std::unique_ptr<Target> prepare(const ConfigOptions& o, std::istream& in, std::ostream& err, int& exit_code,
                                bool with_password = true) {
    // 0 and the limited broadcast are refused because neither names a single device.
    const auto ip = parse_ipv4(o.device);
    if (!ip || *ip == 0 || *ip == kLimitedBroadcast) {
        err << "nodeweave: --device needs a device's dotted IPv4 address, not \"" << o.device << "\"\n";
        exit_code = kExitUsage;
        return nullptr;
    }
    // Written as `!(x > 0)` so that a NaN wait is refused too, along with 0, negative values and
    // anything above 60.
    if (!(o.wait_seconds > 0) || o.wait_seconds > 60) {
        err << "nodeweave: --wait must be more than 0 and at most 60 seconds\n";
        exit_code = kExitUsage;
        return nullptr;
    }
    // Commands that send no login (`type`, and `password`, whose standard input holds the two
    // passwords) take an empty password instead of reading one.
    const auto password = with_password ? read_login_password(o.password_stdin, in, err) : std::optional<std::string>("");
    if (!password) {
        exit_code = kExitUsage;
        return nullptr;
    }
    auto target = std::make_unique<Target>();
    // A catalog given with `--catalog` that fails to load is a usage error; without the option the
    // default catalog is used, and nothing here checks that it loaded.
    if (!o.catalog.empty()) {
        std::string error;
        target->context.catalog = ModelCatalog(o.catalog, &error);
        if (!target->context.catalog.loaded()) {
            err << "nodeweave: --catalog: " << error << '\n';
            exit_code = kExitUsage;
            return nullptr;
        }
    } else {
        target->context.catalog = ModelCatalog::find_default();
    }
    // All local checks come first, so a usage error never reaches the network.
    auto device = find_device(target->lookup, *ip, o, err, exit_code);
    if (!device) return nullptr;
    target->device = *device;
    // The password goes into the record's fixed field, cut to its size; the exchanges and
    // `run_login` read it back from there.
    put_bounded_text(target->device.password, sizeof target->device.password, *password);
    // Only a device whose search reply gave protocol level 0 is probed, before the type is
    // resolved.
    if (target->device.protocol_level == 0) target->probed = probe_config_type(target->device) == 1;
    target->type = resolve_config_type(target->device, target->context.catalog);
    return target;
}

// Runs after `prepare` because the valid port numbers depend on the device that was found.
bool check_port(const ConfigOptions& o, const Target& t, std::ostream& err, int& exit_code) {
    if (const auto problem = check_port_number(t.device, o.port)) {
        err << "nodeweave: --port: " << *problem << '\n';
        exit_code = kExitUsage;
        return false;
    }
    return true;
}

// The exit code and message for an exchange that gave nothing.
int exchange_failure(const ExchangeReport& r, const Target& t, const char* what, std::ostream& err) {
    // The tests follow the exchange's stages: connect, send, password, first reply, then a partial
    // answer. Each failure names the earliest stage that went wrong, and all of them take the exit
    // code from `outcome_of`.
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
    // An unknown status with no reply bits seen means nothing at all came back after the request.
    if (r.status == kStatusUnknown && r.seen == 0) {
        err << "nodeweave: " << model_and_ip(t.device) << " took the connection but did not answer"
            << (r.peer_closed ? " (connection closed)" : "") << '\n';
        return exit_code_of(outcome_of(r));
    }
    // `seen` and `expected` are printed in hex as reply masks, e.g. seen 0x3 of expected 0x7 gives
    // "replies 0x3 of 0x7".
    char mask[64];
    std::snprintf(mask, sizeof mask, "replies 0x%X of 0x%X", r.seen, r.expected);
    err << "nodeweave: " << model_and_ip(t.device) << " did not answer " << what << " completely (" << mask
        << (r.status == kStatusUnknown ? ", no login status" : "")
        << (r.peer_closed ? ", connection closed" : "") << ")\n";
    return exit_code_of(outcome_of(r));
}

// String values are printed without JSON quotes; numbers, booleans and nested objects such as
// `link` are printed as compact JSON on the same line.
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
    // Indented by two spaces; invalid UTF-8 in device texts is replaced rather than making `dump`
    // throw.
    out << object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

// JSON with --json, else one "key: value" line a field.
void print_object(const nlohmann::ordered_json& object, bool json, std::ostream& out) {
    if (json) print_json(object, out);
    else print_fields(object, out);
}

} // namespace

// Needs no password: it reports only what the search and the catalog (or a probe) tell about the
// device.
int run_type(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare(o, in, err, code, false);
    if (!t) return code;
    nlohmann::ordered_json result = {{"model", bounded_text(t->device.model, sizeof t->device.model)},
                                     {"ip", format_ipv4(t->device.ip)},
                                     {"protocol_level", t->device.protocol_level},
                                     {"probed", t->probed},
                                     {"config_type", t->type},
                                     {"config_port", config_port(t->type)},
                                     {"lu_family", is_lu_family(t->type)},
                                     {"zema_family", is_zema_family(t->type)}};
    // The plain output gives only the type and its port; the other fields appear only with
    // `--json`.
    if (o.json)
        print_json(result, out);
    else
        out << t->type << " (TCP port " << config_port(t->type) << ")\n";
    return kExitOk;
}

int run_port_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare(o, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;
    ExchangeReport report;
    // No settings back means the exchange failed; `report` then says where.
    const auto settings = get_port_settings(t->device, o.port, t->context, &report);
    if (!settings) return exchange_failure(report, *t, "the port settings", err);
    const auto object = port_settings_json(*settings);
    print_object(object, o.json, out);
    return kExitOk;
}

int run_port_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // The file is read before anything goes on the network: a bad file changes nothing.
    const auto text = read_small_file(o.from);
    if (!text) {
        err << "nodeweave: cannot read " << o.from << '\n';
        return kExitUsage;
    }
    // Parsing with exceptions off gives a discarded value for invalid JSON instead of throwing.
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded()) {
        err << "nodeweave: " << o.from << " is not valid JSON\n";
        return kExitUsage;
    }
    // A trial application onto default settings, only to catch errors in the document; its result
    // is thrown away.
    PortSettings probe_apply;
    if (const std::string problem = apply_port_settings_json(doc, probe_apply); !problem.empty()) {
        err << "nodeweave: " << o.from << ": " << problem << '\n';
        return kExitUsage;
    }

    int code = kExitOk;
    auto t = prepare(o, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;

    // Keys the file leaves out keep the port's current values.
    const PortWrite w = write_port_settings(
        t->device, o.port, [&](PortSettings& s) { apply_port_settings_json(doc, s); }, t->context);
    // Only a confirmed write counts as done.
    if (w.outcome == Outcome::done) {
        out << "Port " << o.port << " of " << model_and_ip(t->device) << " set.\n";
        return kExitOk;
    }
    // The device answered, but its read-back differed in the listed fields; this message replaces
    // the generic exchange failure.
    if (!w.differing.empty()) {
        err << "nodeweave: " << model_and_ip(t->device) << " port " << o.port << " confirmed other values for:";
        for (const auto& f : w.differing)
            err << ' ' << f;
        err << '\n';
        return exit_code_of(w.outcome);
    }
    // `read_failed` tells whether the failure came while reading the current settings or while
    // sending the new ones, and the message names that one.
    return exchange_failure(w.report, *t, w.read_failed ? "the port settings" : "the new settings", err);
}

int run_snmp_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare(o, in, err, code);
    if (!t) return code;
    ExchangeReport report;
    const auto info = get_snmp_texts(t->device, t->context, &report);
    if (!info) return exchange_failure(report, *t, "the SNMP texts", err);
    nlohmann::ordered_json object = {
        {"snmp_name", bounded_text(info->snmp_name, sizeof info->snmp_name)},
        {"snmp_location", bounded_text(info->snmp_location, sizeof info->snmp_location)},
        {"snmp_contact", bounded_text(info->snmp_contact, sizeof info->snmp_contact)}};
    print_object(object, o.json, out);
    return kExitOk;
}

int run_snmp_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // Options left unset stay empty optionals in `SnmpTexts`, and at least one must be given.
    if (!o.name && !o.location && !o.contact) {
        err << "nodeweave: snmp set needs at least one of --name, --location, --contact\n";
        return kExitUsage;
    }
    const SnmpTexts texts{o.name, o.location, o.contact};
    // Checked before `prepare`, so text the dialog's rules refuse never starts a search.
    if (const auto problem = check_snmp_texts(texts)) {
        err << "nodeweave: " << one_line(*problem) << '\n';
        return kExitUsage;
    }
    int code = kExitOk;
    auto t = prepare(o, in, err, code);
    if (!t) return code;
    const SnmpWrite w = write_snmp_texts(t->device, texts, t->context);
    if (w.outcome == Outcome::done) {
        out << snmp_text::set_ok << '\n';
        return kExitOk;
    }
    // Connection, send and password failures, or a failed read, are reported like any failed
    // exchange; otherwise the device answered but the write was not done, and the set-failed text
    // is used.
    if (w.read_failed || !w.report.connected || !w.report.sent || w.report.refused())
        return exchange_failure(w.report, *t, "the SNMP texts", err);
    err << "nodeweave: error: " << one_line(OperatorText(snmp_text::set_failed, device_text_args(t->device))) << '\n';
    return exit_code_of(w.outcome);
}

int run_info(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare(o, in, err, code);
    if (!t) return code;
    ExchangeReport report;
    auto info = get_device_info(t->device, t->context, &report);
    if (!info) return exchange_failure(report, *t, "the device information", err);
    // The block's model and port count come from the device's search reply.
    std::memcpy(info->model, t->device.model, sizeof info->model);
    // Capped to fit the byte field, e.g. 300 serial ports are shown as 255.
    info->ports = static_cast<std::uint8_t>(std::min<std::uint32_t>(t->device.serial_ports, 255));
    const auto object = device_info_json(*info);
    print_object(object, o.json, out);
    return kExitOk;
}

// The login dialog answered with the password the command line was given.
class PasswordLoginForm : public Form<LoginPrompt> {
public:
    explicit PasswordLoginForm(std::string password) : password_(std::move(password)) {}
    std::optional<LoginAnswer> ask(const LoginPrompt& prompt) override {
        // The prompt's own user name is kept; only the password comes from the command line.
        return LoginAnswer{prompt.user_name, password_, false};
    }

private:
    std::string password_;
};

int run_login(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare(o, in, err, code);
    if (!t) return code;
    // The same login as the desktop program's: its results on standard output, failures on
    // standard error.
    TerminalOperator op(err, false);
    op.set_information_stream(&out);
    // The workstation is built on the lookup's service, so the login uses the discovery that found
    // the device.
    DiscoveryWorkstation workstation(t->lookup.service());
    CommandContext c(op, workstation);
    c.exchange = t->context;
    // The password is read back from the device record, so it is the form cut to the record's
    // field.
    PasswordLoginForm form(bounded_text(t->device.password, sizeof t->device.password));
    c.forms.provide<LoginPrompt>(form);
    // A selection of one device, which is also the current one.
    c.selection = {{&t->device}, &t->device};
    return exit_code_of(login(c).outcome);
}

} // namespace nw::cli

namespace nw::cli {

namespace {

// Answers the change-password dialog with the passwords read from standard input, held to the
// dialog's rules (the device family's length limit).
class PasswordChangeForm : public Form<PasswordPrompt> {
public:
    PasswordChangeForm(Operator& op, std::string old_password, std::string new_password)
        : op_(op), old_(std::move(old_password)), new_(std::move(new_password)) {}

    // The prompt's checks run on the answer; a refused answer is reported through the operator as
    // an error, and no answer goes back to the dialog.
    std::optional<PasswordAnswer> ask(const PasswordPrompt& prompt) override {
        PasswordAnswer a;
        a.old_password = old_;
        a.new_password = new_;
        if (const auto problem = prompt.check(a)) {
            op_.message(*problem, MessageKind::error);
            refused = true;
            return std::nullopt;
        }
        return a;
    }

    // Read by `run_password` after the change, so that a refused answer ends with a usage exit
    // code.
    bool refused = false;

private:
    // A reference: the operator must outlive the form, as it does in `run_password`, where it is
    // declared first.
    Operator& op_;
    std::string old_, new_;
};

} // namespace

int run_password(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto old_line = read_secret_line(in);
    // The second line is read only when the first was.
    const auto new_line = old_line ? read_secret_line(in) : std::nullopt;
    if (!old_line || !new_line) {
        err << "nodeweave password: give the old and the new password on standard input, one per line\n";
        return kExitUsage;
    }
    const std::string& old_password = *old_line;
    const std::string& new_password = *new_line;
    // The new password is held to the family's limit once the device's type is known (20 or 8
    // characters); the old one is whatever the device holds, at most a record's 20 bytes.
    if (old_password.size() > sizeof DeviceRecord{}.password - 1) {
        err << "nodeweave: The characters of password is too long!\n";
        return kExitUsage;
    }
    int code = kExitOk;
    auto t = prepare(o, in, err, code, false); // standard input held the two passwords
    if (!t) return code;
    // Declared before the form that holds a reference to it.
    TerminalOperator op(err, false);
    op.set_information_stream(&out);
    // The change goes out as from a logged-in device whose login password is the old one.
    DeviceRecord device = t->device;
    device.logged_in = 1;
    put_bounded_text(device.password, sizeof device.password, old_password);
    DiscoveryWorkstation workstation(t->lookup.service());
    CommandContext c(op, workstation);
    c.exchange = t->context;
    PasswordChangeForm form(op, old_password, new_password);
    c.forms.provide<PasswordPrompt>(form);
    c.selection = {{&device}, &device};
    const Report report = change_password(c);
    // A refusal by the form is a usage problem and wins over the outcome of `change_password`.
    if (form.refused) return kExitUsage;
    return exit_code_of(report.outcome);
}

} // namespace nw::cli
