// The firmware command: one file to one or several devices, several at once, with a progress bar
// on a terminal (plain lines otherwise) and a report per device. The user name comes from
// NODEWEAVE_USER, the password from NODEWEAVE_PASSWORD or standard input, for devices that ask.
#include "command_set.h"
#include "device_options.h"
#include "exit_codes.h"
#include "terminal_operator.h"

#include "commands/discovery_workstation.h"
#include "commands/firmware.h"
#include "common/fixed_text.h"
#include "config_target.h"
#include "firmware/download_tools.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

namespace nw::cli {

namespace {

// The options of one firmware run. add_firmware_commands binds each field to a flag, and
// run_firmware reads them after parsing.
struct FirmwareOptions {
    DeviceOptions device;
    std::string file;
    bool kernel = false;
    // run_firmware refuses any value outside 1 to kMaxFirmwareJobs before it looks for devices.
    // The value is passed on as request.jobs.
    int jobs = kDefaultFirmwareJobs;
    bool allow_downgrade = false;
    bool yes = false;
};

// Progress as a bar redrawn in place on a terminal, else as a line at every tenth and at every
// new status line; a version that is not newer is refused unless --allow-downgrade said so.
class FirmwareOperator : public TerminalOperator {
  public:
    // yes goes to TerminalOperator for its questions. terminal picks between the redrawn bar and
    // plain progress lines.
    FirmwareOperator(std::ostream& err, bool yes, bool terminal)
        : TerminalOperator(err, yes), err_(err), terminal_(terminal) {}

    // The bar line is ended first so the question starts on a line of its own. A not-newer
    // question is answered with the escape button without waiting for input, whatever --yes says.
    Button ask(const OperatorText& text, Buttons buttons) override {
        end_bar();
        if (text.format == firmware_text::not_newer) {
            line("(no, --allow-downgrade downloads it) ", text);
            return escape_button(buttons);
        }
        return TerminalOperator::ask(text, buttons);
    }
    void message(const OperatorText& text, MessageKind kind) override {
        end_bar();
        TerminalOperator::message(text, kind);
    }
    // Worked example: at 47 percent, 47 * 30 / 100 = 14, which draws 14 '#' and 16 '.'. The clamp
    // keeps the string lengths from going negative, but the printed number is not clamped. "\r"
    // returns to the start of the line and "\x1b[K" erases what an earlier, longer text left. The
    // text is cut to 60 characters.
    void progress(int percent, const OperatorText& text) override {
        const std::string line_text = one_line(text);
        if (terminal_) {
            constexpr int kWidth = 30;
            const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
            err_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                 << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << std::setw(3)
                 << percent << "%  " << line_text.substr(0, 60) << "\x1b[K" << std::flush;
            // Records that the cursor now sits at the end of the bar, so end_bar knows a line
            // break is owed.
            bar_ = true;
            return;
        }
        // Without a terminal, a report is printed only when its tens digit or its text changes.
        // For example, 41% and 49% with the same text print once. last_tenth_ starts at -1, so the
        // first report prints.
        if (percent / 10 == last_tenth_ && line_text == last_line_) return;
        last_tenth_ = percent / 10;
        last_line_ = line_text;
        err_ << "nodeweave: " << percent << "% " << line_text << '\n';
    }
    // Called before any other output and once after the download, so nothing is written over the
    // bar. A second call does nothing.
    void end_bar() {
        if (bar_) err_ << '\n';
        bar_ = false;
    }

  private:
    std::ostream& err_;
    bool terminal_;
    bool bar_ = false;
    int last_tenth_ = -1;
    std::string last_line_;
};

// The names used in the JSON "outcome" field and in the per-device error lines. A value outside
// the listed cases gives "unknown".
const char* outcome_name(Outcome o) {
    switch (o) {
    case Outcome::done:
        return "done";
    case Outcome::nothing:
        return "nothing";
    case Outcome::cancelled:
        return "cancelled";
    case Outcome::invalid:
        return "invalid";
    case Outcome::unavailable:
        return "unavailable";
    case Outcome::not_sent:
        return "not_sent";
    case Outcome::not_supported:
        return "not_supported";
    case Outcome::unreachable:
        return "unreachable";
    case Outcome::refused:
        return "refused";
    case Outcome::skipped:
        return "skipped";
    }
    return "unknown";
}

// The steps run in this order: check jobs, check the file name, look up the devices, download,
// report. The jobs and file checks come first, so a usage error exits before any search.
int run_firmware(const FirmwareOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (o.jobs < 1 || o.jobs > kMaxFirmwareJobs) {
        err << "nodeweave: --jobs must be from 1 to " << kMaxFirmwareJobs << '\n';
        return kExitUsage;
    }
    // The name rule first: nothing is searched for a file that will not be sent.
    if (!check_firmware_file(o.file)) {
        err << "nodeweave: error: " << (o.kernel ? firmware_text::kernel_invalid : firmware_text::ap_invalid)
            << " (" << o.file << ": a readable .hex, .bin or .dld file)\n";
        return kExitUsage;
    }
    // prepare_devices returns an exit code when the lookup cannot go on, and that code ends the
    // command.
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    std::vector<DeviceRecord> devices;
    // Each target is copied so the command line's credentials can be written into it without
    // touching the lookup's own records.
    for (const DeviceRecord* r : p.lookup.targets()) {
        DeviceRecord copy = *r;
        put_bounded_text(copy.user_name, sizeof copy.user_name, p.credentials.user);
        put_bounded_text(copy.password, sizeof copy.password, p.credentials.password);
        copy.logged_in = 1;
        devices.push_back(copy);
    }
    // None of the named devices answered, so nothing is downloaded.
    if (devices.empty()) return kExitNotFound;

    // The bar is used only when err is the process's std::cerr and standard error is a terminal.
    // Any other stream gets plain lines.
    const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
    FirmwareOperator op(err, o.yes, terminal);
    // With --json, no information text goes to out, so out holds only the JSON array.
    op.set_information_stream(o.device.json ? nullptr : &out);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    c.exchange.catalog = p.catalog;
    // devices is not resized after this point, so these pointers stay valid until the function
    // returns.
    for (DeviceRecord& d : devices)
        c.selection.selected.push_back(&d);
    // devices is not empty here (see the check above), so front() exists.
    c.selection.first = c.selection.selected.front();

    FirmwareRequest request;
    request.file = o.file;
    request.kernel = o.kernel;
    // apply_all is set only when more than one device is selected.
    request.apply_all = devices.size() > 1;
    request.report = true;
    request.jobs = o.jobs;
    request.allow_downgrade = o.allow_downgrade;
    request.gateway_tool = gateway_tool_hook();
    request.lu_tool = lu_tool_hook();
    std::vector<FirmwareDeviceResult> results;
    const Report report = download_firmware(c, request, &results);
    // Ends the bar so the per-device lines below start on a fresh line.
    op.end_bar();

    if (o.device.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // One object per device result. "error" is empty for a device whose outcome is done.
        for (const FirmwareDeviceResult& r : results)
            list.push_back({{"model", bounded_text(r.record->model, sizeof r.record->model)},
                            {"ip", format_ipv4(r.record->ip)},
                            {"mac", format_mac_always(r.record->mac)},
                            {"type", r.type},
                            {"outcome", outcome_name(r.outcome)},
                            {"result", r.transfer.code},
                            {"failure", firmware_failure_name(r.transfer.failure)},
                            {"bytes", r.transfer.bytes_acked},
                            {"tool_started", r.transfer.tool_started},
                            {"error", r.outcome == Outcome::done ? std::string() : r.error}});
        // Indent of 2, non-ASCII kept as is, and invalid UTF-8 from device text replaced instead
        // of making dump throw.
        out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        // Without --json, only devices that did not finish are reported, on err.
        for (const FirmwareDeviceResult& r : results)
            if (r.outcome != Outcome::done)
                err << "nodeweave: " << model_and_ip(*r.record) << ": " << outcome_name(r.outcome)
                    << (r.error.empty() ? "" : ": " + r.error) << '\n';
    }
    // A failed download decides the exit code first. If it succeeded, a named device that was
    // never found still gives kExitNotFound.
    if (report.outcome != Outcome::done) return exit_code_of(report.outcome);
    return p.lookup.missing() > 0 ? kExitNotFound : kExitOk;
}

} // namespace

// The shared options object is captured by the registered callback. CLI11 fills it during parsing,
// and run_firmware reads it when the command runs.
void add_firmware_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    auto o = std::make_shared<FirmwareOptions>();
    CLI::App* cmd = app.add_subcommand("firmware", "Download a kernel or AP firmware file to devices");
    DeviceOptionSet takes;
    takes.catalog = true;
    takes.json = true;
    takes.several = true;
    takes.login = DeviceOptionSet::Login::user_and_password;
    takes.device_help = "A device to upgrade (repeat for several; up to --jobs at once)";
    add_device_options(*cmd, o->device, takes);
    cmd->add_option("--file", o->file,
                    "The firmware file: Intel HEX (.hex) for the Normal type, the binary "
                    "image (.bin, .dld) for the others")
        ->type_name("FILE")
        ->required();
    cmd->add_flag("--kernel", o->kernel, "The file is a kernel image (default: an AP image)");
    // capture_default_str makes the help show kDefaultFirmwareJobs as the default.
    cmd->add_option("--jobs", o->jobs, "Devices upgraded at once (1 to 32)")->capture_default_str();
    cmd->add_flag("--allow-downgrade", o->allow_downgrade,
                  "Download a file whose version is not newer than the device's");
    cmd->add_flag("--yes", o->yes, "Confirm the Lu family's download question");
    commands.add(cmd, [o](const Streams& io) { return run_firmware(*o, io.in, io.out, io.err); });
}

} // namespace nw::cli
