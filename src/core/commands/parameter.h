// Parameter file download: a parameter file from the workstation to a "Lu_Normal" device over FTP,
// after the operator confirmed the model restriction, chose the file and gave the device's FTP
// user name and password. The file is stored under its own name in the FTP user's directory.
#pragma once

#include "commands/command_context.h"
#include "platform/ftp_client.h"

#include <filesystem>
#include <optional>
#include <string>

namespace nw {

namespace parameter_text {
inline constexpr const char* caution =
    "This function is only available for some specific models. Please make sure what you are doing.";
inline constexpr const char* not_allowed = "This model can't allow download parameter function.";
inline constexpr const char* invalid_file = "The parameter file name is invalid!";
inline constexpr const char* downloaded = "The parameter file has been downloaded to %s (%d.%d.%d.%d).";
inline constexpr const char* not_downloaded =
    "The parameter file hasn't been downloaded to %s (%d.%d.%d.%d).\nPlease try it later!";
inline constexpr const char* waiting =
    "Downloading %s to %s (%d.%d.%d.%d)\nAnd the device is erasing flash, please wait!";
inline constexpr const char* bad_credentials = "Username or password error!\nPlease check and try it again!";
inline constexpr const char* login_error = "Login error!\nPlease check and try it again!";
inline constexpr const char* connect_failed = "Connect the device %s (%d.%d.%d.%d) failure!";
inline constexpr const char* all[] = {caution, not_allowed,     invalid_file, downloaded,    not_downloaded,
                                      waiting, bad_credentials, login_error,  connect_failed};
} // namespace parameter_text

inline constexpr const char* kParameterSection = "PARAMETERDOWNLOADDLG";
inline constexpr const char* kParameterPathKey = "PARAMETERPATH";

// CParameterDownloadDlg: the file to download.
struct ParameterFilePrompt {
    using Answer = std::string; // the path
    static constexpr const char* kTitle = "Download Parameter File from Disk";
    DeviceRecord device;
    std::string path; // offered
    // Called at every press of OK, before the check.
    std::function<void(const std::string&)> remember;
    // The file exists and is a readable regular file.
    std::optional<OperatorText> check(const std::string& path) const;
};

struct FtpLoginAnswer {
    std::string user_name, password;
};
// CFtpLoginDlg in its "Authorize" form: the device's FTP user name and password.
struct FtpLoginPrompt {
    using Answer = FtpLoginAnswer;
    static constexpr const char* kTitle = "Authorize";
    DeviceRecord device; // model and address shown; user name and password offered
    std::optional<OperatorText> check(const FtpLoginAnswer& answer) const;
};

// Where parameter files are offered before one was chosen: "Parameter" in the user's data
// folder, created when missing.
std::filesystem::path default_parameter_directory();

struct ParameterRequest {
    std::optional<std::filesystem::path> file; // given: no file dialog
    std::optional<FtpLoginAnswer> credentials; // given: no login dialog
    std::uint16_t ftp_port = 21;
    int connect_timeout_ms = 10000;
};

// The message for an upload's failure (nothing for a cancel).
std::optional<OperatorText> parameter_failure_text(const FtpResult& result, const DeviceRecord& device);

// The command, on the focused device. `result` gets the upload's result when one was made.
Report download_parameter_file(CommandContext& c, const ParameterRequest& request = {},
                               FtpResult* result = nullptr);

} // namespace nw
