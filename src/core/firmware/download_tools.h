// The fallback download programs: the Lu download tool takes over when a "Lu_Normal" device drops
// the connection after the header, the gateway download tool when a "ZEMA_Normal" device cannot be
// reached by the system's own transfer. They are separate programs that this system only starts
// and does not wait for.
//
// A program is looked for beside the running program, then in the user's data folder; it is
// started straight from an argument vector (no shell, so no path or name is ever parsed as shell
// text) in a session of its own, so it outlives the command. A program that is missing or cannot
// be executed is reported with its file name: the start is never taken for a download.
#pragma once

#include "discovery/device_record.h"
#include "firmware/firmware_transfer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nw {

inline constexpr const char* kLuToolFile = "Strobex";
inline constexpr const char* kGatewayToolFile = "Vestra32";
// The gateway tool finds the device's password here rather than on its command line, which every
// user of the workstation can read.
inline constexpr const char* kToolPasswordVariable = "NODEWEAVE_DEVICE_PASSWORD";

// Beside the running program, then the user's data folder ($XDG_DATA_HOME/nodeweave).
std::vector<std::filesystem::path> download_tool_places();

// The first `places[i] / name` that is a regular file; nothing when there is none.
std::optional<std::filesystem::path> find_download_tool(std::string_view name,
                                                        const std::vector<std::filesystem::path>& places);

// The Lu tool's arguments: the image path and the device's dotted address.
std::vector<std::string> lu_tool_arguments(const DeviceRecord& device, const std::filesystem::path& image);
// The gateway tool's arguments: the dotted address, the file list and the user name (an empty
// user name stays an empty argument, so the positions never shift).
std::vector<std::string> gateway_tool_arguments(const DeviceRecord& device, const std::string& files);

// Starts `program` with `args` (argv[0] is the program's path) and the environment of this process
// plus `extra_env`, detached: it is not waited for and leaves no zombie. `started` is true once
// the program image was executed; else `error` says why (no such file, not executable, ...).
ToolStart start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& extra_env = {});

// The hooks of the firmware transfers, looking for their program in `places` at each start.
ToolHook lu_tool_hook(std::vector<std::filesystem::path> places = download_tool_places());
ToolHook gateway_tool_hook(std::vector<std::filesystem::path> places = download_tool_places());

} // namespace nw
