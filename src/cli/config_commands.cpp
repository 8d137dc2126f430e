#include "config_commands.h"

#include "commands/login_commands.h"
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
    DeviceRecord device;
    ConfigContext context;
    std::string type;
    bool probed = false;
};

std::string model_and_ip(const DeviceRecord& d) {
    return bounded_text(d.model, sizeof d.model) + " " + format_ipv4(d.ip);
}

// A unicast search to the device's address. Two devices answering there are refused: the TCP
// exchange could not tell which of them it reached.
std::optional<DeviceRecord> find_device(Ipv4 ip, const ConfigOptions& o, std::ostream& err, int& exit_code) {
    DeviceLookup lookup;
    if (const auto code = lookup.find({NamedDevice{format_ipv4(ip), ip, {}}}, o.bind, o.wait_seconds, err, false,
                                      "give them different addresses first")) {
        exit_code = *code;
        return std::nullopt;
    }
    return *lookup.targets().front();
}

// Checks the options, reads the password, finds the device and resolves its configuration type
// (probing it when its protocol level is unknown).
std::unique_ptr<Target> prepare(const ConfigOptions& o, Operator& op, std::istream& in, std::ostream& err,
                                int& exit_code, bool with_password = true) {
    const auto ip = parse_ipv4(o.device);
    if (!ip || *ip == 0 || *ip == kLimitedBroadcast) {
        err << "nodeweave: --device needs a device's dotted IPv4 address, not \"" << o.device << "\"\n";
        exit_code = kExitUsage;
        return nullptr;
    }
    if (!(o.wait_seconds > 0) || o.wait_seconds > 60) {
        err << "nodeweave: --wait must be more than 0 and at most 60 seconds\n";
        exit_code = kExitUsage;
        return nullptr;
    }
    const auto password = with_password ? read_login_password(o.password_stdin, in, err) : std::optional<std::string>("");
    if (!password) {
        exit_code = kExitUsage;
        return nullptr;
    }
    auto target = std::make_unique<Target>();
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
    auto device = find_device(*ip, o, err, exit_code);
    if (!device) return nullptr;
    target->device = *device;
    put_bounded_text(target->device.password, sizeof target->device.password, *password);
    target->context.op = &op;
    if (target->device.protocol_level == 0) target->probed = probe_config_type(target->device) == 1;
    target->type = resolve_config_type(target->device, target->context.catalog);
    return target;
}

bool check_port(const ConfigOptions& o, const Target& t, std::ostream& err, int& exit_code) {
    if (o.port < 1 || o.port > 255) {
        err << "nodeweave: --port must be a serial port number from 1\n";
        exit_code = kExitUsage;
        return false;
    }
    if (t.device.serial_ports > 0 && static_cast<std::uint32_t>(o.port) > t.device.serial_ports) {
        err << "nodeweave: " << model_and_ip(t.device) << " has " << t.device.serial_ports << " serial port"
            << (t.device.serial_ports == 1 ? "" : "s") << ", not " << o.port << '\n';
        exit_code = kExitUsage;
        return false;
    }
    return true;
}

// The exit code and message for an exchange that gave nothing.
int exchange_failure(const ExchangeReport& r, const Target& t, const char* what, std::ostream& err) {
    if (!r.connected) {
        err << "nodeweave: cannot connect to " << model_and_ip(t.device) << " on TCP port "
            << config_port(t.type) << '\n';
        return kExitNotFound;
    }
    if (!r.sent) {
        err << "nodeweave: the request to " << model_and_ip(t.device) << " could not be sent\n";
        return kExitNotFound;
    }
    if (r.refused()) {
        err << "nodeweave: " << model_and_ip(t.device) << " refused the password\n";
        return kExitRefused;
    }
    if (r.status == kStatusUnknown && r.seen == 0) {
        err << "nodeweave: " << model_and_ip(t.device) << " took the connection but did not answer"
            << (r.peer_closed ? " (connection closed)" : "") << '\n';
        return kExitNotFound;
    }
    char mask[64];
    std::snprintf(mask, sizeof mask, "replies 0x%X of 0x%X", r.seen, r.expected);
    err << "nodeweave: " << model_and_ip(t.device) << " did not answer " << what << " completely (" << mask
        << (r.status == kStatusUnknown ? ", no login status" : "")
        << (r.peer_closed ? ", connection closed" : "") << ")\n";
    return kExitRefused;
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

} // namespace

int run_type(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code, false);
    if (!t) return code;
    nlohmann::ordered_json result = {{"model", bounded_text(t->device.model, sizeof t->device.model)},
                                     {"ip", format_ipv4(t->device.ip)},
                                     {"protocol_level", t->device.protocol_level},
                                     {"probed", t->probed},
                                     {"config_type", t->type},
                                     {"config_port", config_port(t->type)},
                                     {"lu_family", is_lu_family(t->type)},
                                     {"zema_family", is_zema_family(t->type)}};
    if (o.json)
        print_json(result, out);
    else
        out << t->type << " (TCP port " << config_port(t->type) << ")\n";
    return kExitOk;
}

int run_port_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;
    ExchangeReport report;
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

    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code);
    if (!t) return code;
    if (!check_port(o, *t, err, code)) return code;

    // Keys the file leaves out keep the port's current values.
    ExchangeReport report;
    const auto current = get_port_settings(t->device, o.port, t->context, &report);
    if (!current) return exchange_failure(report, *t, "the port settings", err);
    PortSettings wanted = *current;
    apply_port_settings_json(doc, wanted);
    const PortSettings asked = wanted;

    PortSettings reported;
    const bool ok = set_port_settings(t->device, o.port, &wanted, t->context, &report, &reported);
    if (!ok) return exchange_failure(report, *t, "the new settings", err);
    const bool type_sent = report.seen & seen::type;
    const auto differing = unconfirmed_fields(asked, reported, report.seen, type_sent, is_lu_family(t->type));
    if (!differing.empty()) {
        err << "nodeweave: " << model_and_ip(t->device) << " port " << o.port
            << " confirmed other values for:";
        for (const auto& f : differing)
            err << ' ' << f;
        err << '\n';
        return kExitRefused;
    }
    out << "Port " << o.port << " of " << model_and_ip(t->device) << " set.\n";
    return kExitOk;
}

int run_snmp_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code);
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
    if (!o.name && !o.location && !o.contact) {
        err << "nodeweave: snmp set needs at least one of --name, --location, --contact\n";
        return kExitUsage;
    }
    // The dialog's limits and texts.
    const struct {
        const std::optional<std::string>& value;
        const char* message;
    } checks[] = {{o.name, "The characters of SNMP name is too long!"},
                  {o.location, "The characters of SNMP location is too long!"},
                  {o.contact, "The characters of SNMP contact is too long!"}};
    for (const auto& c : checks) {
        if (c.value && (c.value->size() > 16 || c.value->find('\0') != std::string::npos)) {
            err << "nodeweave: " << c.message << '\n';
            return kExitUsage;
        }
    }
    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code);
    if (!t) return code;

    DeviceInfo wanted{};
    if (!o.name || !o.location || !o.contact) {
        // Texts not given keep what the device has.
        ExchangeReport report;
        const auto current = get_snmp_texts(t->device, t->context, &report);
        if (!current) return exchange_failure(report, *t, "the SNMP texts", err);
        std::memcpy(wanted.snmp_name, current->snmp_name, sizeof wanted.snmp_name);
        std::memcpy(wanted.snmp_location, current->snmp_location, sizeof wanted.snmp_location);
        std::memcpy(wanted.snmp_contact, current->snmp_contact, sizeof wanted.snmp_contact);
    }
    const auto put = [](char* field, std::size_t size, const std::optional<std::string>& v) {
        if (!v) return;
        put_bounded_text(field, size, *v);
    };
    put(wanted.snmp_name, sizeof wanted.snmp_name, o.name);
    put(wanted.snmp_location, sizeof wanted.snmp_location, o.location);
    put(wanted.snmp_contact, sizeof wanted.snmp_contact, o.contact);

    ExchangeReport report;
    if (!set_snmp_texts(t->device, wanted, false, t->context, &report)) {
        if (!report.connected || !report.sent || report.refused())
            return exchange_failure(report, *t, "the SNMP texts", err);
        op.message(OperatorText("Can not successfully set SNMP properties to the device(%s, %d.%d.%d.%d)!",
                                device_text_args(t->device)),
                   MessageKind::error);
        return kExitRefused;
    }
    out << "Set SNMP' properties to devices successfully!\n";
    return kExitOk;
}

int run_info(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code);
    if (!t) return code;
    ExchangeReport report;
    auto info = get_device_info(t->device, t->context, &report);
    if (!info) return exchange_failure(report, *t, "the device information", err);
    // The block's model and port count come from the device's search reply.
    std::memcpy(info->model, t->device.model, sizeof info->model);
    info->ports = static_cast<std::uint8_t>(std::min<std::uint32_t>(t->device.serial_ports, 255));
    const auto object = device_info_json(*info);
    print_object(object, o.json, out);
    return kExitOk;
}

int run_login(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    TerminalOperator op(err, false);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code);
    if (!t) return code;
    const auto args = device_text_args(t->device);
    const OperatorText unsupported(security_text::not_supported, args);
    if (t->device.serial_ports == 0) {
        op.message(unsupported, MessageKind::error);
        return kExitRefused;
    }
    ExchangeReport report;
    const std::uint8_t status =
        login_status(t->device, bounded_text(t->device.password, sizeof t->device.password), t->context, &report);
    if (!report.connected) {
        op.message(unsupported, MessageKind::error);
        return kExitNotFound;
    }
    if (!report.sent) {
        op.message(OperatorText(security_text::login_unreachable, args), MessageKind::error);
        return kExitNotFound;
    }
    if (status != kStatusAccepted) {
        op.message(OperatorText(security_text::login_failed, args), MessageKind::error);
        return kExitRefused;
    }
    const std::string text = OperatorText(security_text::login_ok, args).render();
    out << text << '\n';
    return kExitOk;
}

} // namespace nw::cli

namespace nw::cli {

namespace {

// Answers the change-password dialog with the passwords read from standard input, holding the new
// one to the device family's length limit as the dialog would.
class PasswordOperator : public TerminalOperator {
  public:
    PasswordOperator(std::ostream& out, std::ostream& err, std::string old_password, std::string new_password)
        : TerminalOperator(err, false), out_(out), old_(std::move(old_password)), new_(std::move(new_password)) {}

    std::optional<PasswordAnswer> ask_change_password(const PasswordPrompt& prompt) override {
        if (new_.size() > prompt.max_new_length) {
            message("The characters of new password is too long!", MessageKind::error);
            too_long = true;
            return std::nullopt;
        }
        PasswordAnswer a;
        a.old_password = old_;
        a.new_password = new_;
        return a;
    }
    void message(const OperatorText& text, MessageKind kind) override {
        if (text.format == security_text::password_changed) {
            changed = true;
            out_ << text.render() << '\n';
            return;
        }
        if (text.format == channel_text::connect_failed || text.format == channel_text::setsockopt_failed ||
            text.format == channel_text::retries_exhausted)
            unreachable = true;
        TerminalOperator::message(text, kind);
    }

    bool changed = false;
    bool too_long = false;
    bool unreachable = false; // no connection came of it

  private:
    std::ostream& out_;
    std::string old_, new_;
};

} // namespace

int run_password(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto old_line = read_secret_line(in);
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
    PasswordOperator op(out, err, old_password, new_password);
    int code = kExitOk;
    auto t = prepare(o, op, in, err, code, false); // standard input held the two passwords
    if (!t) return code;
    // The change goes out as from a logged-in device whose login password is the old one.
    DeviceRecord device = t->device;
    device.logged_in = 1;
    put_bounded_text(device.password, sizeof device.password, old_password);
    SecurityContext context(op);
    context.catalog = t->context.catalog;
    change_password({{&device}, &device}, context);
    if (op.too_long) return kExitUsage;
    if (op.unreachable) return kExitNotFound;
    return op.changed ? kExitOk : kExitRefused;
}

} // namespace nw::cli
