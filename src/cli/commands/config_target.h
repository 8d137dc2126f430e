// The start of the commands that talk to one device over TCP (type, port, snmp, info, login,
// password): the device found with a unicast search, so that its model and protocol level are
// known, and its configuration type resolved (probing the device when it reports none).
#pragma once

#include "device_options.h"

#include "config/config_exchanges.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace nw::cli {

struct ConfigTarget {
    PreparedDevices prepared; // the discovery the device was found with, open for the command
    DeviceRecord device;      // with the login password the command line gave
    ConfigContext context;
    std::string type;
    bool probed = false;
};

// Nothing, with `exit_code` set and the reason on `err`, when the command stops before the exchange.
std::unique_ptr<ConfigTarget> prepare_config_target(const DeviceOptions& o, std::istream& in,
                                                    std::ostream& err, int& exit_code);

// "MODEL IP": the device as these commands' messages name it.
std::string model_and_ip(const DeviceRecord& d);

} // namespace nw::cli
