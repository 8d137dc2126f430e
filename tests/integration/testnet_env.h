// What the private test network hands to a test running in its workstation namespace: the fleet the
// simulator serves, its control socket, and the tools under test.
#pragma once

#include "common/address.h"
#include "discovery/device_record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace nw::testing {

// The workstation namespace's own address (scripts/testnet.sh).
inline constexpr const char* kWorkstationAddress = "198.18.0.1";

// The fleet file the simulator was started with (NODEWEAVE_TESTNET_FLEET, else the demo fleet).
const nlohmann::json& fleet();
std::vector<nlohmann::json> fleet_devices();
// The fleet's device at `ip` (a test failure, and an empty object, when there is none).
nlohmann::json fleet_device(const std::string& ip);
// The record a search leaves in the table for that device; logged in (as user "admin" with the
// fleet's password) unless told otherwise.
DeviceRecord fleet_record(const std::string& ip, bool logged_in = true);

// Every datagram the simulator received so far (NODEWEAVE_SIM_RECORD), in order, one object each.
std::vector<nlohmann::json> sim_records();
// The bytes of a recorded datagram (its "hex" field).
std::vector<std::uint8_t> record_bytes(const nlohmann::json& record);

// Sends one control command to the simulator and returns its one-line answer ("" on failure).
std::string sim_control(const std::string& command);

// Runs a program with arguments (no shell), returns its exit code and standard output.
struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};
ProcessResult run_process(const std::vector<std::string>& argv);

// The path of the command-line tool under test.
std::string cli_path();

// True inside the private test network made by scripts/testnet.sh.
bool in_testnet();

} // namespace nw::testing
