// Firmware download: a kernel or AP file from disk to the selected device, or to every selected
// device. The file name is checked first; each device is prepared (reachability, its
// configuration type probed when unknown, a version check), the image is read and checked whole
// before any byte is sent, and the devices are then served several at once (their transfers need
// no operator) with one progress for all. The report holds every device's outcome; the operator
// is told per device, or with one count at the end of a walk without the report option.
#pragma once

#include "commands/command_context.h"
#include "firmware/download_tools.h"
#include "firmware/firmware_transfer.h"
#include "firmware/telnet_fixup.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nw {

namespace firmware_text {
inline constexpr const char* unmatched =
    "The firmware is unmatched with the model %s (%d.%d.%d.%d).\nPlease use the correct firmware version!";
inline constexpr const char* bad_magic = "Illegal magic string!";
inline constexpr const char* bad_login = "The username or password to the model %s (%d.%d.%d.%d) is invalid!";
inline constexpr const char* not_downloaded =
    "The file hasn't been downloaded to %s (%d.%d.%d.%d).\nPlease try it later!";
inline constexpr const char* upgraded = "The device (%s, IP:%d.%d.%d.%d) has been upgraded firmware.";
inline constexpr const char* total = "There are totally %d devices which firmware are upgraded successfully.";
inline constexpr const char* confirm_lu =
    "The firmware will be downloaded to an assigned device, please confirm it.";
inline constexpr const char* ap_invalid = "The file name of AP firmware is invalid!";
inline constexpr const char* kernel_invalid = "The file name of Kernel firmware is invalid!";
inline constexpr const char* downloading = "Downloading %s to %s (%d.%d.%d.%d)";
inline constexpr const char* begin = "Begin downloading...";
inline constexpr const char* file_refused = "The firmware file cannot be used:\n%s";
inline constexpr const char* not_newer =
    "The device %s (%d.%d.%d.%d) runs version %s; the file holds version %s.\nDownload it all the same?";
inline constexpr const char* preparing = "Preparing the firmware download";
inline constexpr const char* tool_failed = "The download program %s could not be started:\n%s";
inline constexpr const char* all[] = {unmatched, bad_magic,    bad_login,  not_downloaded, upgraded,
                                      total,     confirm_lu,   ap_invalid, kernel_invalid, downloading,
                                      begin,     file_refused, not_newer,  preparing,      tool_failed};
} // namespace firmware_text

// Devices served at once unless told otherwise.
inline constexpr int kDefaultFirmwareJobs = 4;
inline constexpr int kMaxFirmwareJobs = 32;

// The name rule and the file check of the download dialog: the lower-cased name ends with
// ".hex", ".dld" or ".bin", or with one of them and one more character; the file exists and is
// a readable regular file.
bool check_firmware_file(const std::filesystem::path& path);

// "major.minor" found in a text as "V<major>.<minor>" (the last such, in any letter case).
struct FirmwareVersion {
    int major = 0, minor = 0;
    auto operator<=>(const FirmwareVersion&) const = default;
};
std::optional<FirmwareVersion> version_in_text(std::string_view text);

struct FirmwareRequest {
    std::filesystem::path file;
    bool kernel = false;    // a kernel image, else an AP image
    bool apply_all = false; // every selected device, else the first
    bool report = true;     // in a walk: a message per device, else one count at the end
    int jobs = kDefaultFirmwareJobs;
    bool allow_downgrade = false; // no question when the file is not newer than the device's version
    FirmwareTimings timings;
    // The fallback download programs (nothing: not available).
    ToolHook gateway_tool, lu_tool;
    // The Telnet daemon replacement of the two older models that need it, before their download.
    TelnetFixupOptions fixup{download_tool_places()};
    // Told of each success in place of the message (the desktop program's reminder window).
    std::function<void(const DeviceRecord&)> remind;
};

struct FirmwareDeviceResult {
    DeviceRecord* record = nullptr;
    Outcome outcome = Outcome::nothing;
    std::string type;        // the configuration type the path was chosen by
    TransferResult transfer; // code and failure of the transfer (code 0 when none was made)
    std::string error;       // why not, in a line
};

// The outcome of a transfer's result.
Outcome firmware_outcome(const TransferResult& result);

// The firmware dialog (CDownloadfromDiskDlg) and its remembered paths.
inline constexpr const char* kFirmwareSection = "DOWNLOADFROMDISKDLG";
inline constexpr const char* kKernelPathKey = "KERNELPATH";
inline constexpr const char* kApPathKey = "APPATH";

struct FirmwareDialogAnswer {
    std::string kernel_path, ap_path; // both as typed
    bool kernel = false;              // "Download kernel firmware", else the AP one
    bool apply_all = false;           // "Apply for all selected devices have same model"
    bool report = false;              // "Pop up report dialog" (only with apply_all)
    // The path of the chosen kind.
    const std::string& chosen() const { return kernel ? kernel_path : ap_path; }
};
struct FirmwareDownloadPrompt {
    using Answer = FirmwareDialogAnswer;
    static constexpr const char* kTitle = "Upgrade from Disk";
    DeviceRecord device;
    int selected = 1; // apply_all is offered only with more than one
    std::string kernel_path, ap_path;
    // Called at every press of Upgrade, before the check: both paths are remembered even when the
    // chosen one is refused.
    std::function<void(const FirmwareDialogAnswer&)> remember;
    // The chosen file passes check_firmware_file, else its "invalid" text.
    std::optional<OperatorText> check(const FirmwareDialogAnswer& answer) const;
};

// Where firmware files are offered before one was chosen: "Firmware" in the user's data folder,
// created when missing.
std::filesystem::path default_firmware_directory();

// The desktop command: the dialog, then download_firmware with what it chose. `request` gives
// everything but the file, its kind, apply_all and report.
Report download_firmware_with_dialog(CommandContext& c, FirmwareRequest request,
                                     std::vector<FirmwareDeviceResult>* results = nullptr);

// The download command. `results` gets one entry per device visited, in walk order.
Report download_firmware(CommandContext& c, const FirmwareRequest& request,
                         std::vector<FirmwareDeviceResult>* results = nullptr);

} // namespace nw
