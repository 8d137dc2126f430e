// The settings of a device's serial ports as commands change them: the port number rule, and the
// read-modify-write-confirm cycle the COM port sheet, the settings files and the command line
// share. A change is applied to what the device holds now, so whatever the change leaves alone
// keeps the device's value; a read that did not come back whole is never written back.
#pragma once

#include "commands/command_context.h"
#include "config/config_exchanges.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nw {

// The highest serial port number a request can carry.
constexpr int kMaxPortNumber = 255;

// Nothing when `port` (from 1) names a serial port of the device; else why not. A device whose
// port count is not known takes any number up to kMaxPortNumber.
std::optional<std::string> check_port_number(const DeviceRecord& device, int port);

struct PortWrite {
    Outcome outcome = Outcome::nothing;
    bool read_failed = false; // the failing step was the read of the current settings
    ExchangeReport report;    // of the step that decided the outcome
    PortSettings asked;       // the current settings with the change applied
    PortSettings reported;    // as the device echoed them
    // The confirmed fields whose echo differs from what was asked (refused when any).
    std::vector<std::string> differing;
};

// Reads the port, applies `change` to a copy of what it holds, writes it and compares the echoes.
PortWrite write_port_settings(const DeviceRecord& device, int port, const std::function<void(PortSettings&)>& change,
                              const ConfigContext& context);

} // namespace nw
