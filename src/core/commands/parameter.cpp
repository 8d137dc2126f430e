/*
 * Implements the parameter file download command, together with the checks of its two prompts, the
 * default folder and the text for an FTP failure. download_parameter_file first asks the operator
 * to confirm, then accepts only a focused device whose config type is "Lu_Normal". It takes the
 * file and the credentials from the request, or asks for them, and uploads the file under its own
 * name inside run_blocking. Once the device is known, each exit goes through finish, which records
 * that device's outcome. Entered credentials go only into a local copy of the record.
 */
#include "commands/parameter.h"

#include "commands/login_commands.h"
#include "common/fixed_text.h"
#include "config/config_types.h"
#include "platform/profile_store.h"

#include <system_error>
#include <unistd.h>

namespace nw {

std::optional<OperatorText> ParameterFilePrompt::check(const std::string& path) const {
    std::error_code ec;
    // An empty path, a path that is not a regular file, or one this process cannot read all give
    // the same text; a filesystem error lands in ec and counts as not a file.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0)
        return OperatorText(parameter_text::invalid_file);
    return std::nullopt;
}

std::optional<OperatorText> FtpLoginPrompt::check(const FtpLoginAnswer& a) const {
    // A length equal to kLoginTextLimit already fails.
    if (a.user_name.size() >= kLoginTextLimit)
        return OperatorText(security_text::user_name_invalid, device_text_args(device));
    if (a.password.size() >= kLoginTextLimit) return OperatorText(security_text::password_too_long);
    return std::nullopt;
}

std::filesystem::path default_parameter_directory() {
    const std::filesystem::path data = user_data_directory();
    // No data folder gives an empty path. A failed create_directories is swallowed in ec, so the
    // path is returned even when the folder was not made.
    if (data.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(data / "Parameter", ec);
    return data / "Parameter";
}

std::optional<OperatorText> parameter_failure_text(const FtpResult& r, const DeviceRecord& d) {
    switch (r.failure) {
    // none and cancelled give no text, so the caller shows nothing for them; file and upload share
    // the not-downloaded text.
    case FtpFailure::none:
    case FtpFailure::cancelled:
        return std::nullopt;
    case FtpFailure::credentials:
        return OperatorText(parameter_text::bad_credentials);
    case FtpFailure::login:
        return OperatorText(parameter_text::login_error);
    case FtpFailure::connect:
        return OperatorText(parameter_text::connect_failed, device_text_args(d));
    case FtpFailure::file:
    case FtpFailure::upload:
        return OperatorText(parameter_text::not_downloaded, device_text_args(d));
    }
    return std::nullopt;
}

Report download_parameter_file(CommandContext& c, const ParameterRequest& request, FtpResult* out) {
    Report report;
    // Declining the caution gives a cancelled report with no device entry.
    if (!c.op.ask_ok_cancel(parameter_text::caution)) {
        report.outcome = Outcome::cancelled;
        return report;
    }
    // With no focused device the report is returned as default-constructed.
    if (!c.selection.first) return report;
    DeviceRecord& record = *c.selection.first;
    // Appends the selected record's outcome, calls conclude and returns the report.
    const auto finish = [&](Outcome o) {
        report.devices.push_back({&record, o});
        report.conclude();
        return report;
    };
    // Any other config type is refused before a prompt is shown.
    if (resolve_config_type(record, c.exchange.catalog) != "Lu_Normal") {
        c.op.message(parameter_text::not_allowed, MessageKind::error);
        return finish(Outcome::not_supported);
    }
    DiscoveryPause pause(c.workstation);
    // The credentials entered stay in this copy and are not kept.
    DeviceRecord device = record;

    std::filesystem::path file;
    if (request.file) {
        file = *request.file;
        // A given file passes the same check as the prompt's and fails with an error message and
        // an invalid outcome.
        if (const auto problem = ParameterFilePrompt{}.check(file.string())) {
            c.op.message(*problem, MessageKind::error);
            return finish(Outcome::invalid);
        }
    } else {
        ParameterFilePrompt prompt;
        prompt.device = device;
        // The offered path is the one saved in the profile, else the default folder with a
        // trailing separator, else empty.
        prompt.path =
            c.profile ? c.profile->get_string(kParameterSection, kParameterPathKey, "") : std::string();
        if (prompt.path.empty()) {
            const std::filesystem::path dir = default_parameter_directory();
            if (!dir.empty()) prompt.path = (dir / "").string();
        }
        ProfileStore* profile = c.profile;
        // Captures the profile pointer, so a context without a profile stores nothing.
        prompt.remember = [profile](const std::string& path) {
            if (profile) (void)profile->write_string(kParameterSection, kParameterPathKey, path);
        };
        const auto answer = c.ask(prompt);
        if (!answer) return finish(c.cancelled());
        // The chosen path is written back so the next run offers it.
        prompt.remember(*answer);
        file = *answer;
    }

    FtpLoginAnswer login;
    if (request.credentials) {
        login = *request.credentials;
        FtpLoginPrompt rules;
        rules.device = device;
        // Given credentials are held to the same rules as the login prompt.
        if (const auto problem = rules.check(login)) {
            c.op.message(*problem, MessageKind::error);
            return finish(Outcome::invalid);
        }
    } else {
        FtpLoginPrompt prompt;
        prompt.device = device;
        const auto answer = c.ask(prompt);
        if (!answer) return finish(c.cancelled());
        login = *answer;
    }
    put_bounded_text(device.user_name, sizeof device.user_name, login.user_name);
    put_bounded_text(device.password, sizeof device.password, login.password);

    FtpUploadRequest upload;
    upload.server = device.ip;
    upload.port = request.ftp_port;
    upload.user = login.user_name;
    upload.password = login.password;
    upload.local = file;
    // Only the file name goes to the server: "/home/a/p.bin" is stored as "p.bin".
    upload.remote = file.filename().string();
    upload.connect_timeout_ms = request.connect_timeout_ms;
    FtpResult result;
    auto args = device_text_args(device);
    // The file path goes before the device's arguments, matching the "%s to %s (%d.%d.%d.%d)" of
    // the waiting text.
    args.insert(args.begin(), file.string());
    c.op.run_blocking(OperatorText(parameter_text::waiting, args), [&](const std::atomic<bool>& cancel) {
        // Points at run_blocking's cancel flag, which lives only while the work runs.
        upload.cancel = &cancel;
        upload.progress = [&](std::size_t done, std::size_t total) {
            // Percent of bytes sent: 512 of 2048 gives 25; a total of 0 reports 0.
            c.op.progress(total == 0 ? 0 : static_cast<int>(done * 100 / total), {});
        };
        result = ftp_upload(upload);
    });
    // out gets the result whether or not the upload worked.
    if (out) *out = result;
    if (result.ok()) {
        c.op.message(OperatorText(parameter_text::downloaded, device_text_args(device)));
        return finish(Outcome::done);
    }
    if (const auto text = parameter_failure_text(result, device)) c.op.message(*text, MessageKind::error);
    // connect becomes unreachable, file becomes invalid, and credentials, login and upload become
    // refused.
    switch (result.failure) {
    case FtpFailure::cancelled:
        return finish(Outcome::cancelled);
    case FtpFailure::connect:
        return finish(Outcome::unreachable);
    case FtpFailure::file:
        return finish(Outcome::invalid);
    default:
        return finish(Outcome::refused);
    }
}

} // namespace nw
