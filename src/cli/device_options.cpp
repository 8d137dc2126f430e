/*
 * Registers the device options on a CLI11 subcommand and turns their parsed values into found
 * devices. add_device_options stores the option set in the options, so prepare_devices, called
 * after parsing, applies the same choices. prepare_devices checks each --device text and the
 * --wait range, reads the credentials, loads the model catalog when it is taken, and hands the
 * names to DeviceLookup, whose result it returns. Every failure before the search is a usage
 * error, with its reason on the error stream.
 */
#include "device_options.h"

#include "exit_codes.h"
#include "terminal_input.h"

#include "commands/login_commands.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <ostream>

namespace nw::cli {

namespace {

using Names = DeviceOptionSet::Names;
using Login = DeviceOptionSet::Login;

constexpr double kMaxWaitSeconds = 60;

// A TCP exchange could not tell two devices at one address apart, and naming one by its MAC
// address does not help it.
constexpr const char* kSameAddressHint = "give them different addresses first";

std::optional<NamedDevice> parse_device(const std::string& text, Names names, std::ostream& err) {
    if (names == Names::ip) {
        const auto ip = parse_ipv4(text);
        if (!ip || *ip == 0 || *ip == kLimitedBroadcast) {
            err << "nodeweave: --device needs a device's dotted IPv4 address, not \"" << text << "\"\n";
            return std::nullopt;
        }
        // Messages quote the address as format_ipv4 writes it, not as it was typed.
        return NamedDevice{format_ipv4(*ip), ip, {}};
    }
    NamedDevice named{text, {}, {}};
    if (text.find(':') != std::string::npos) {
        named.mac = parse_mac(text);
        // All six bytes: a shorter text would name another device.
        if (!named.mac || text.size() != 17) named.mac.reset();
    } else {
        named.ip = parse_ipv4(text);
        if (named.ip && (*named.ip == 0 || *named.ip == kLimitedBroadcast)) named.ip.reset();
    }
    if (!named.ip && !named.mac) {
        err << "nodeweave: --device needs a dotted IPv4 address or a MAC address AA:BB:CC:DD:EE:FF, not \""
            << text << "\"\n";
        return std::nullopt;
    }
    return named;
}

// Login::none and Login::unused read nothing and return user "admin" with an empty password. Only
// user_and_password lets a non-empty NODEWEAVE_USER replace the user; both password kinds read the
// password.
std::optional<Credentials> read_credentials(Login login, bool password_stdin, std::istream& in,
                                            std::ostream& err) {
    Credentials c;
    if (login == Login::none || login == Login::unused) return c;
    if (login == Login::user_and_password) {
        if (const char* user = std::getenv("NODEWEAVE_USER"); user && *user) c.user = user;
        // The same kLoginTextLimit bound that read_login_password applies to the password.
        if (c.user.size() >= kLoginTextLimit) {
            err << "nodeweave: NODEWEAVE_USER: the user name must be shorter than 20 characters\n";
            return std::nullopt;
        }
    }
    auto password = read_login_password(password_stdin, in, err);
    if (!password) return std::nullopt;
    c.password = std::move(*password);
    return c;
}

} // namespace

void add_device_options(CLI::App& command, DeviceOptions& o, const DeviceOptionSet& takes) {
    o.takes = takes;
    const bool by_ip = takes.names == Names::ip;
    const char* device_help =
        takes.device_help ? takes.device_help
        : by_ip           ? "Device address (found with a unicast search first)"
                          : "Device IP address (unicast search) or MAC address (limited-broadcast search)";
    auto* device = command.add_option("--device", o.devices, device_help)
                       ->type_name(by_ip ? "IP" : "IP|MAC")
                       ->required();
    // With several, --device takes one or more values; prepare_devices still refuses a second name
    // for a single-device command.
    if (takes.several)
        device->expected(1, -1);
    else
        device->expected(1);
    if (takes.login != Login::none)
        command.add_flag(
            "--password-stdin", o.password_stdin,
            takes.password_help ? takes.password_help
            : takes.login == Login::user_and_password
                ? "Read the password from the first line of standard input (else NODEWEAVE_PASSWORD); "
                  "the user name is NODEWEAVE_USER, default admin"
                : "Read the password from the first line of standard input (else NODEWEAVE_PASSWORD)");
    // The help shows the wait that o holds at registration, 3 seconds by default.
    command
        .add_option("--wait", o.wait_seconds,
                    takes.several ? "Seconds the devices may take to answer the search (at most 60)"
                                  : "Seconds the device may take to answer the search (at most 60)")
        ->capture_default_str();
    // Over TCP the port serves the search only; the one-datagram commands send through it too.
    command
        .add_option("--bind", o.bind,
                    by_ip ? "Local address to bind UDP 55954 to for the search"
                          : "Local address to bind UDP 55954 to")
        ->type_name("ADDR");
    if (takes.catalog)
        command
            .add_option("--catalog", o.catalog,
                        "Model capability file instead of Portlyn.ini beside the program")
            ->type_name("FILE");
    if (takes.json) command.add_flag("--json", o.json, "Print JSON keyed by the structure's field names");
}

// Checks run in order: device texts, presence, --wait, count, credentials, catalog, then the
// search. The first failure returns at once, so no password is read for a wrong command line.
std::optional<int> prepare_devices(const DeviceOptions& o, std::istream& in, std::ostream& err,
                                   PreparedDevices& p) {
    const DeviceOptionSet& takes = o.takes;
    std::vector<NamedDevice> named;
    for (const std::string& text : o.devices) {
        auto device = parse_device(text, takes.names, err);
        if (!device) return kExitUsage;
        named.push_back(std::move(*device));
    }
    if (named.empty()) {
        err << "nodeweave: --device is required\n";
        return kExitUsage;
    }
    // Written as !(wait > 0) so that NaN is refused too; for example 0.5 and 60 pass, 0 and 61 do
    // not.
    if (!(o.wait_seconds > 0) || o.wait_seconds > kMaxWaitSeconds) {
        err << "nodeweave: --wait must be more than 0 and at most 60 seconds\n";
        return kExitUsage;
    }
    if (!takes.several && named.size() > 1) {
        err << "nodeweave: this command acts on one device; --device was given " << named.size()
            << " times\n";
        return kExitUsage;
    }
    auto credentials = read_credentials(takes.login, o.password_stdin, in, err);
    if (!credentials) return kExitUsage;
    p.credentials = std::move(*credentials);
    // An explicit --catalog that fails to load stops the command; without one, the default catalog
    // is used and its load is not checked.
    if (takes.catalog) {
        if (!o.catalog.empty()) {
            std::string error;
            p.catalog = ModelCatalog(o.catalog, &error);
            if (!p.catalog.loaded()) {
                err << "nodeweave: --catalog: " << error << '\n';
                return kExitUsage;
            }
        } else {
            p.catalog = ModelCatalog::find_default();
        }
    }
    // keep_going follows several, so multi-device commands act on the devices that answered.
    // IP-only commands get the same-address hint, because naming a device by MAC does not help
    // them.
    return p.lookup.find(named, o.bind, o.wait_seconds, err, takes.several,
                         takes.names == Names::ip ? kSameAddressHint : nullptr);
}

} // namespace nw::cli
