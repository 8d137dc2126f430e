// The options every device command shares (--device, --password-stdin, --wait, --bind, --catalog,
// --json) and the one start every such command makes: check the devices named, read the
// credentials and the model capability file, and find the devices with a search.
#pragma once

#include "device_lookup.h"

#include "config/config_types.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace nw::cli {

// What a command takes of the shared options.
struct DeviceOptionSet {
    // Commands over TCP need the device's address; the one-datagram commands reach a device by
    // its MAC address, so they take either and send their requests through the search's UDP port.
    enum class Names { ip, ip_or_mac };
    // What the command reads to log in. `unused` accepts --password-stdin and reads nothing (the
    // command needs no password, and scripts pass the same options to every command).
    enum class Login { none, unused, password, user_and_password };

    Names names = Names::ip;
    bool several = false; // --device repeats; the devices that answer are acted on even when others do not
    Login login = Login::password;
    bool catalog = false; // --catalog FILE
    bool json = false;    // --json
    const char* device_help =
        nullptr; // --device's help where the command gives the devices a meaning of its own
    const char* password_help =
        nullptr; // --password-stdin's help where the command reads a password of its own
};

struct DeviceOptions {
    DeviceOptionSet takes;
    std::vector<std::string> devices; // --device
    bool password_stdin = false;
    double wait_seconds = 3.0; // --wait: how long the devices may take to answer the search
    std::string bind;          // --bind ADDR for UDP 55954
    std::string catalog;       // --catalog FILE instead of Portlyn.ini beside the program
    bool json = false;
};

// Adds the options `takes` names to `command`, written into `o` (which remembers `takes`).
void add_device_options(CLI::App& command, DeviceOptions& o, const DeviceOptionSet& takes);

struct Credentials {
    std::string user = "admin";
    std::string password;
};

// What a command has once its devices are found.
struct PreparedDevices {
    Credentials credentials; // as the option set's Login reads them; empty otherwise
    ModelCatalog catalog; // with --catalog taken: that file, else Portlyn.ini where the programs look for it
    DeviceLookup lookup;  // lookup.targets() are the devices, in the order named
};

// Checks the devices named and --wait, reads the credentials and the catalog, and finds the
// devices. The exit code when the command stops there (the reason is on `err`).
std::optional<int> prepare_devices(const DeviceOptions& o, std::istream& in, std::ostream& err,
                                   PreparedDevices& p);

} // namespace nw::cli
