// The settings-file commands: export saves devices' settings to ".nwx" files (several devices read
// at once), import applies a file to devices of its model, diff shows what an import would change.
// The password comes from NODEWEAVE_PASSWORD or standard input, as for the other TCP commands.
#include "command_set.h"
#include "config_target.h"
#include "exit_codes.h"
#include "terminal_operator.h"

#include "commands/discovery_workstation.h"
#include "commands/settings_file.h"
#include "common/fixed_text.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace nw::cli {

namespace {

namespace fs = std::filesystem;

// The options of export, import and diff. Each subcommand gets its own instance from the add
// helper, so their flags never share storage.
struct SettingsOptions {
    DeviceOptions device;
    std::string out;  // export --out DIR
    std::string file; // export --file F, import and diff --file F
    // Used only by export, whose run checks it against 1 to kMaxExportJobs.
    int jobs = kDefaultExportJobs;
    bool yes = false;
};

// The devices found, as logged-in copies carrying the command line's credentials.
std::vector<DeviceRecord> logged_in_copies(const PreparedDevices& p) {
    // Same copying as the firmware command: every target becomes a logged-in copy carrying the
    // command line's user and password.
    std::vector<DeviceRecord> out;
    for (const DeviceRecord* r : p.lookup.targets()) {
        DeviceRecord copy = *r;
        put_bounded_text(copy.user_name, sizeof copy.user_name, p.credentials.user);
        put_bounded_text(copy.password, sizeof copy.password, p.credentials.password);
        copy.logged_in = 1;
        out.push_back(copy);
    }
    return out;
}

// Points into the caller's vector, which must outlive the selection and must not be resized. An
// empty vector gives a null first.
DeviceSelection selection_of(std::vector<DeviceRecord>& devices) {
    DeviceSelection s;
    for (DeviceRecord& d : devices)
        s.selected.push_back(&d);
    s.first = s.selected.empty() ? nullptr : s.selected.front();
    return s;
}

// The names written to export's JSON "outcome" field. An unlisted value gives "unknown".
const char* outcome_name(Outcome o) {
    switch (o) {
    case Outcome::done: return "done";
    case Outcome::nothing: return "nothing";
    case Outcome::cancelled: return "cancelled";
    case Outcome::invalid: return "invalid";
    case Outcome::unavailable: return "unavailable";
    case Outcome::not_sent: return "not_sent";
    case Outcome::not_supported: return "not_supported";
    case Outcome::unreachable: return "unreachable";
    case Outcome::refused: return "refused";
    case Outcome::skipped: return "skipped";
    }
    return "unknown";
}

// The whole run's exit code: a device that did not answer the search fails it too.
int run_exit_code(const Report& report, const PreparedDevices& p) {
    // Example: every export succeeded, but one of three named devices never answered the search.
    // The result is kExitNotFound, not kExitOk.
    if (report.outcome != Outcome::done) return exit_code_of(report.outcome);
    return p.lookup.missing() > 0 ? kExitNotFound : kExitOk;
}

// Every usage check runs before prepare_devices, so a bad combination of flags sends nothing on
// the network.
int run_export(const SettingsOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!o.out.empty() && !o.file.empty()) {
        err << "nodeweave: give either --out or --file\n";
        return kExitUsage;
    }
    if (o.jobs < 1 || o.jobs > kMaxExportJobs) {
        err << "nodeweave: --jobs must be from 1 to " << kMaxExportJobs << '\n';
        return kExitUsage;
    }
    // This counts the devices named on the command line, not those later found, so --file with two
    // names is refused even if only one would answer.
    if (!o.file.empty() && o.device.devices.size() > 1) {
        err << "nodeweave: --file names one file; with several devices use --out DIR\n";
        return kExitUsage;
    }
    ExportRequest request;
    request.jobs = o.jobs;
    request.file = o.file;
    request.directory = o.out.empty() ? fs::path(".") : fs::path(o.out);
    std::error_code ec;
    // The error_code overload keeps is_directory from throwing. A missing path and an unreadable
    // one both give false and the same message.
    if (o.file.empty() && !fs::is_directory(request.directory, ec)) {
        err << "nodeweave: --out: " << request.directory.string() << " is not a directory\n";
        return kExitUsage;
    }
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    std::vector<DeviceRecord> devices = logged_in_copies(p);

    // The operator is used on this thread only: the reads run on threads of their own and never
    // touch it, and what they found is told once they are all over.
    TerminalOperator op(err, o.yes);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    c.exchange.catalog = p.catalog;
    c.selection = selection_of(devices);
    std::vector<ExportedFile> files;
    // files gets one entry per device, whether its export succeeded or failed.
    const Report report = export_settings(c, request, &files);

    if (o.device.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const ExportedFile& f : files) {
            // The device's outcome is looked up by its record pointer. A device absent from the
            // report is named "nothing".
            const DeviceOutcome* d = report.find(f.record);
            list.push_back({{"model", bounded_text(f.record->model, sizeof f.record->model)},
                            {"ip", format_ipv4(f.record->ip)},
                            {"mac", format_mac_always(f.record->mac)},
                            {"outcome", outcome_name(d ? d->outcome : Outcome::nothing)},
                            {"file", f.path.string()},
                            {"error", f.error}});
        }
        out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else {
        for (const ExportedFile& f : files) {
            // An empty path marks a failed export: its error goes to err, while written files are
            // listed on out.
            if (f.path.empty())
                err << "nodeweave: " << model_and_ip(*f.record) << ": " << f.error << '\n';
            else
                out << model_and_ip(*f.record) << " -> " << f.path.string() << '\n';
        }
    }
    return run_exit_code(report, p);
}

// The file is read and checked before any connection to a device is made.
int run_import(const SettingsOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    std::vector<DeviceRecord> devices = logged_in_copies(p);
    // The file is read for the family of the device it is applied to; a file that cannot be taken
    // stops the command before anything is written.
    const std::string type = resolve_config_type(devices.front(), p.catalog);
    std::string error;
    const auto file = read_settings_file(o.file, type, p.catalog, &error);
    if (!file) {
        // The reader's error text is placed into the file-refused message and flattened to one
        // line.
        err << "nodeweave: error: " << one_line(OperatorText(settings_text::file_refused, {error})) << '\n';
        return kExitUsage;
    }
    TerminalOperator op(err, o.yes);
    op.set_information_stream(&out);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    c.exchange.catalog = p.catalog;
    c.selection = selection_of(devices);
    // The last argument is true when several devices are selected, the same rule as apply_all in
    // firmware.
    const Report report = import_settings(c, *file, devices.size() > 1);
    // Skipped devices are still counted as success for the exit code. Only this line on err tells
    // of them.
    for (const DeviceOutcome& d : report.devices)
        if (d.outcome == Outcome::skipped)
            err << "nodeweave: " << model_and_ip(*d.record) << " skipped: another model, or named twice\n";
    return run_exit_code(report, p);
}

// Works on exactly one device through prepare_config_target, and reads the file for that device's
// resolved type.
int run_diff(const SettingsOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare_config_target(o.device, in, err, code);
    if (!t) return code;
    std::string error;
    // t->type and t->context come from prepare_config_target, so the file is read for that
    // device's family and catalog.
    const auto file = read_settings_file(o.file, t->type, t->context.catalog, &error);
    if (!file) {
        err << "nodeweave: error: " << one_line(OperatorText(settings_text::file_refused, {error})) << '\n';
        return kExitUsage;
    }
    const SettingsDiff diff = diff_settings(t->device, *file, t->context);
    // A failed read of the device's settings ends the command with an exit code taken from the
    // diff's outcome.
    if (diff.outcome != Outcome::done) {
        err << "nodeweave: " << model_and_ip(t->device) << ": " << diff.error << '\n';
        return exit_code_of(diff.outcome);
    }
    // A key present on only one side prints "(none)" for the missing side in text, and null in
    // JSON.
    const auto value = [](const std::optional<std::string>& v) { return v ? *v : std::string("(none)"); };
    if (o.device.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const SettingsChange& ch : diff.changes)
            list.push_back({{"section", ch.section},
                            {"key", ch.key},
                            {"device", ch.device ? nlohmann::ordered_json(*ch.device) : nullptr},
                            {"file", ch.file ? nlohmann::ordered_json(*ch.file) : nullptr}});
        out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else if (diff.changes.empty()) {
        out << "No differences: an import would change nothing.\n";
    } else {
        for (const SettingsChange& ch : diff.changes)
            out << "[" << ch.section << "] " << ch.key << ": " << value(ch.device) << " -> " << value(ch.file) << '\n';
    }
    // Finding differences is not an error: the exit code is kExitOk whether or not there are
    // changes.
    return kExitOk;
}

} // namespace

// The add helper creates the options object, binds the device options, registers the run function,
// and returns the object. The caller then binds its own flags to that same instance.
void add_settings_file_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    const auto add = [&commands](CLI::App* cmd, const DeviceOptionSet& takes,
                                 int (*run)(const SettingsOptions&, std::istream&, std::ostream&, std::ostream&)) {
        auto o = std::make_shared<SettingsOptions>();
        add_device_options(*cmd, o->device, takes);
        // The lambda holds o and run, so the options outlive this function until the command runs.
        commands.add(cmd, [o, run](const Streams& io) { return run(*o, io.in, io.out, io.err); });
        return o;
    };
    DeviceOptionSet takes;
    takes.catalog = true;
    takes.json = true;
    takes.several = true;
    takes.device_help = "A device to export (repeat for several; they are read at once)";
    CLI::App* export_cmd = app.add_subcommand("export", "Save devices' settings to .nwx files");
    const auto e = add(export_cmd, takes, run_export);
    export_cmd->add_option("--out", e->out, "Directory for the files (default: the current one); names are "
                                            "MODEL_MAC.nwx, numbered _1, _2 … when taken")
        ->type_name("DIR");
    export_cmd->add_option("--file", e->file, "The file for a single device")->type_name("FILE");
    export_cmd->add_option("--jobs", e->jobs, "Devices read at once (1 to 64)")->capture_default_str();
    export_cmd->add_flag("--yes", e->yes, "Replace an existing --file");

    // import starts from export's set, so it too accepts several devices, but it drops --json and
    // asks for a user name as well.
    DeviceOptionSet import_takes = takes;
    import_takes.json = false;
    import_takes.login = DeviceOptionSet::Login::user_and_password; // a restart request carries both
    import_takes.device_help = "The device to import to; further devices of the same model follow, each keeping "
                               "its own IP address, netmask and gateway";
    CLI::App* import_cmd = app.add_subcommand("import", "Apply a .nwx file to devices of its model");
    const auto i = add(import_cmd, import_takes, run_import);
    import_cmd->add_option("--file", i->file, "The settings file")->type_name("FILE")->required();
    import_cmd->add_flag("--yes", i->yes, "Go on when a device has a connection up on a port");

    // A fresh set without several, so diff accepts a single device.
    DeviceOptionSet diff_takes;
    diff_takes.catalog = true;
    diff_takes.json = true;
    CLI::App* diff_cmd = app.add_subcommand("diff", "Show which values importing a .nwx file would change");
    const auto d = add(diff_cmd, diff_takes, run_diff);
    diff_cmd->add_option("--file", d->file, "The settings file")->type_name("FILE")->required();
}

} // namespace nw::cli
