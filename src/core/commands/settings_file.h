// Device settings saved to files and loaded from them: export reads everything a settings file
// holds from each device and writes one file a device; import applies a file to a device and, on
// request, to the other selected devices of the same model; diff tells which values an import
// would change.
//
// Reading devices needs no operator, so bulk exports read several devices at once (each device's
// exchanges on a thread of its own, at most `jobs` at a time); files are written and the operator
// told afterwards, in selection order.
#pragma once

#include "commands/command_context.h"
#include "settingsfile/settings_file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nw {

namespace settings_text {
inline constexpr const char* save_failed = "Failed to save the setting of %s (%d.%d.%d.%d) to \n%s !";
inline constexpr const char* save_ok = "Successfully save the devices' setting to files!";
inline constexpr const char* file_exists = "%s\nThis file already exists.\nReplace existing file?";
inline constexpr const char* read_only = "You can not save a file has read only attribute!";
inline constexpr const char* set_failed = "Failed to set device setting to the device (%s, %d.%d.%d.%d) !";
inline constexpr const char* set_ok = "Successfully set the device setting to devices!";
inline constexpr const char* different_model = "Can not apply to the device which has different model!";
inline constexpr const char* connection_up =
    "The connection has been built in this device. If you configure this device's COMs, the connection will "
    "be lost. Do you want to  continue?";
inline constexpr const char* file_refused = "The settings file cannot be used:\n%s";
inline constexpr const char* reading = "Reading the device settings";
inline constexpr const char* applying = "Writing the device settings";
} // namespace settings_text

// The model that restarts after an import to take the settings in.
inline constexpr const char* kRestartAfterImportModel = "Tarvik";
// Devices read at once in a bulk export unless told otherwise.
inline constexpr int kDefaultExportJobs = 8;
inline constexpr int kMaxExportJobs = 64;

// "<model>_<12 lower-case hex digits of the MAC>.nwx".
std::string default_settings_file_name(const DeviceRecord& device);
// `stem` + ".nwx" in `dir`, or when that exists `stem` + "_1.nwx", "_2.nwx" … the first that does
// not; nothing when none of the first 10000 is free.
std::optional<std::filesystem::path> unused_settings_file_name(const std::filesystem::path& dir,
                                                               const std::string& stem);

// Everything a settings file holds, read from one device.
struct DeviceSettingsRead {
    Outcome outcome = Outcome::nothing;
    std::optional<SettingsFile> settings; // when done
    std::string type;                     // the device's configuration type
    std::string error;                    // why not, naming the part that failed
};

// The device information and every serial port (the count from the model capability file, else
// the one the device reported). Uses no operator: safe on any thread.
DeviceSettingsRead read_device_settings(const DeviceRecord& device, const ConfigContext& context);
// The devices read with at most `jobs` at once; results in the order of `devices`.
std::vector<DeviceSettingsRead> read_devices_settings(const std::vector<DeviceRecord>& devices,
                                                      const ConfigContext& context, int jobs);

struct ExportRequest {
    // One device: this file (an existing one is replaced only when the operator agrees).
    std::filesystem::path file;
    // Otherwise each device's default name in this directory, numbered when the name is taken.
    std::filesystem::path directory;
    int jobs = kDefaultExportJobs;
};

struct ExportedFile {
    DeviceRecord* record = nullptr;
    std::filesystem::path path; // empty when nothing was written
    std::string error;
};

// Exports the selected logged-in devices (the first, then the others in list order; a second row
// with the first one's MAC is left out). `files` gets one entry per device visited.
Report export_settings(CommandContext& c, const ExportRequest& request, std::vector<ExportedFile>* files = nullptr);

// Nothing when the file may be applied to the device; else the operator's text.
std::optional<OperatorText> check_settings_model(const SettingsFile& file, const DeviceRecord& device);

// The port as it is to be written: the device's current settings with the values the file holds
// laid over them; what the file does not hold (the other delimiter layout's fields, the two-LAN
// link data, capability bits) keeps the device's value.
PortSettings settings_file_port_over(const PortSettings& file_port, const PortSettings& current, bool lu_family);

struct ApplyOptions {
    // Keep the device's own IP address, netmask and gateway (every device after the first of a
    // walk: one file must not give several devices one address).
    bool keep_network = false;
};

// Applies the file to one device: the connection warning, every port, the system settings (which
// the device must confirm), and the restart of the model that needs one. Nothing is written to a
// device of another model.
Outcome apply_settings_file(CommandContext& c, DeviceRecord& target, const SettingsFile& file,
                            const ApplyOptions& options = {}, std::string* error = nullptr);

// Imports to the first selected device, then with `all_selected` to the other logged-in selected
// devices of the file's model, each keeping its own network values.
Report import_settings(CommandContext& c, const SettingsFile& file, bool all_selected);

// The desktop program's export and import: a dialog for the first device, and on request a walk
// over the other selected devices, each with the dialog again or without one.

struct ExportOptions {
    bool save_all = false;  // "Save all the selected devices:"
    bool popup = false;     // the dialog again for each further device
    bool auto_name = false; // further devices saved under numbered model names, without a dialog
};
struct ExportAnswer {
    std::filesystem::path path;
    ExportOptions options;
    // As shown (ports refreshed in the dialog included); nothing when the device could not be read,
    // and then the save fails with its message.
    std::optional<SettingsFile> settings;
};
// CExportDeviceSettingsDlg: shows what was read from the device and asks where to save it. Its OK
// checks that an existing file may be replaced and is not read-only.
struct ExportPrompt {
    using Answer = ExportAnswer;
    static constexpr const char* kTitle = "Export Setting";
    DeviceRecord device;
    std::string type; // the device's configuration type
    int remaining = 1;
    ExportOptions options;
    std::optional<SettingsFile> settings; // nothing when the device could not be read
    std::string read_error;
    std::filesystem::path path; // offered
    // Reads one port again (Refresh); nothing when that fails.
    std::function<std::optional<PortSettings>(int port)> refresh_port;
};

struct ImportOptions {
    bool apply_all = false; // "Apply for all selected devices with the same model"
    bool popup = false;     // the dialog again for each further device
};
struct ImportAnswer {
    std::optional<SettingsFile> file; // nothing when no file could be read
    std::filesystem::path path;
    ImportOptions options;
};
// CImportDeviceSettingsDlg: reads and shows a file; its OK refuses a file for another model.
struct ImportPrompt {
    using Answer = ImportAnswer;
    static constexpr const char* kTitle = "Import Setting";
    DeviceRecord target;
    std::string type; // the target's configuration type, which decides how the file is read
    int remaining = 1;
    ImportOptions options;
    std::filesystem::path path; // the last file used
    const ModelCatalog* catalog = nullptr;
};

// The user settings of the two dialogs: the directory of the last export, the last imported file.
inline constexpr const char* kExportSection = "EXPORTDEVICESETTINGSDLG";
inline constexpr const char* kImportSection = "IMPORTDEVICESETTINGSDLG";
inline constexpr const char* kFullPathKey = "FULLPATH";

// Where exports go before the user chose a folder: "Settings" in the user's data folder
// ($XDG_DATA_HOME/nodeweave, else ~/.local/share/nodeweave), created when missing.
std::filesystem::path default_settings_directory();

bool can_export_or_import(const DeviceSelection& s);
Report export_settings_with_dialog(CommandContext& c);
Report import_settings_with_dialog(CommandContext& c);

// One value an import would change.
struct SettingsChange {
    std::string section, key;
    std::optional<std::string> device, file; // nothing: the key is not there
};

// The keys whose values differ, in the order of the file (keys only the device has last).
std::vector<SettingsChange> settings_changes(const IniDocument& device, const IniDocument& file);

struct SettingsDiff {
    Outcome outcome = Outcome::nothing;
    std::string error;
    std::vector<SettingsChange> changes;
};

// Reads the device and compares it with the file, field by field as the file holds them.
SettingsDiff diff_settings(const DeviceRecord& device, const SettingsFile& file, const ConfigContext& context);

} // namespace nw
