/*
 * Reads a device's identity block and every serial port into a SettingsFile, writes such files
 * out, and applies them back to devices. Export and import walk the selection starting with the
 * first device, skip devices that are not logged in or share the first device's MAC, and hold a
 * DiscoveryPause that is released before the closing message. An import merges each file port over
 * the port the device currently holds (settings_file_port_over), writes the ports in order, then
 * the system settings, and for one model asks for a restart. The dialog variants ask the operator
 * per device, and diff_settings compares device and file as INI documents.
 */
#include "commands/settings_file.h"

#include "commands/device_actions.h"
#include "commands/port_settings.h"
#include "common/fixed_text.h"
#include "config/config_types.h"
#include "platform/profile_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace nw {

namespace {

// Caps the numbered names tried for one stem, so a crowded directory ends the search instead of
// looping on.
constexpr int kMaxNumberedNames = 10000;

std::string model_of(const DeviceRecord& d) { return bounded_text(d.model, sizeof d.model); }
std::string model_of(const DeviceInfo& i) { return bounded_text(i.model, sizeof i.model); }

std::string named(const DeviceRecord& d) { return model_of(d) + " " + format_ipv4(d.ip); }

// Why an exchange gave nothing, in a few words.
std::string exchange_problem(const ExchangeReport& r, const std::string& what) {
    // Checked in exchange order: connection, sending, password, then an incomplete answer.
    if (!r.connected) return "no connection for " + what;
    if (!r.sent) return "the request for " + what + " could not be sent";
    if (r.refused()) return "the password was refused reading " + what;
    return "no complete answer for " + what;
}

bool same_mac(const DeviceRecord& a, const DeviceRecord& b) { return a.mac == b.mac; }

// The selected records to act on: the first, then the others in list order without the first.
std::vector<DeviceRecord*> walk_order(const DeviceSelection& s) {
    // A null first gives an empty walk; null entries and the first pointer itself are dropped from
    // the rest, by pointer and not by MAC.
    std::vector<DeviceRecord*> out;
    if (!s.first) return out;
    out.push_back(s.first);
    for (DeviceRecord* r : s.selected)
        if (r && r != s.first) out.push_back(r);
    return out;
}

// The outcome of a walk: devices it left out (another model, not logged in) do not make it fail.
void conclude_without_skipped(Report& report) {
    // Concludes a copy without the skipped entries and takes only its outcome; the report still
    // lists every device, skipped ones included.
    Report counted;
    for (const DeviceOutcome& d : report.devices)
        if (d.outcome != Outcome::skipped) counted.devices.push_back(d);
    counted.conclude();
    report.outcome = counted.outcome;
}

// Applies a file to one device of an import, telling the operator when it failed.
Outcome apply_and_tell(CommandContext& c, Report& report, DeviceRecord& r, const SettingsFile* file,
                       bool keep_network) {
    // Without a file the device is never contacted and counts as invalid; every outcome but done,
    // cancelled included, shows the failure message.
    const Outcome o = file ? apply_settings_file(c, r, *file, ApplyOptions{keep_network}) : Outcome::invalid;
    if (o != Outcome::done)
        c.op.message(OperatorText(settings_text::set_failed, device_text_args(r)), MessageKind::error);
    report.devices.push_back({&r, o});
    return o;
}

// A missing path counts as writable, as does one whose existence check fails.
bool writable_or_absent(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) return true;
    return ::access(p.c_str(), W_OK) == 0;
}

} // namespace

// Model, underscore, the MAC as 12 lowercase hex digits, then the extension: model M with MAC
// 00:11:22:33:44:55 gives M_001122334455 plus the extension. The buffer holds 12 digits and the
// terminator.
std::string default_settings_file_name(const DeviceRecord& device) {
    char mac[13];
    std::snprintf(mac, sizeof mac, "%.2x%.2x%.2x%.2x%.2x%.2x", device.mac[0], device.mac[1], device.mac[2],
                  device.mac[3], device.mac[4], device.mac[5]);
    return model_of(device) + "_" + mac + std::string(kSettingsFileExtension);
}

// Tries stem, stem_1, stem_2 and so on up to 9999. symlink_status makes a dangling link count as
// taken; a name whose status cannot be read counts as free.
std::optional<std::filesystem::path> unused_settings_file_name(const std::filesystem::path& dir,
                                                               const std::string& stem) {
    std::error_code ec;
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        const std::string name = stem + (n == 0 ? std::string() : "_" + std::to_string(n)) +
                                 std::string(kSettingsFileExtension);
        const std::filesystem::path p = dir / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(p, ec))) return p;
    }
    return std::nullopt;
}

// The port count comes from the catalog entry for the model, falling back to the search reply's
// count, and must lie between 0 and kMaxSettingsFilePorts. Ports 1 to count are read in turn, and
// the first port that fails ends the read with that port's outcome and no settings.
DeviceSettingsRead read_device_settings(const DeviceRecord& device, const ConfigContext& context) {
    DeviceSettingsRead r;
    r.type = resolve_config_type(device, context.catalog);
    const std::string model = model_of(device);
    const std::int32_t count =
        context.catalog.lookup_model_int(model, kKeyPorts, static_cast<std::int32_t>(device.serial_ports));
    if (count < 0 || count > kMaxSettingsFilePorts) {
        r.outcome = Outcome::not_supported;
        r.error = named(device) + " has " + std::to_string(count) + " serial ports; a settings file holds at most 16";
        return r;
    }
    ExchangeReport report;
    auto info = get_device_info(device, context, &report);
    if (!info) {
        r.outcome = outcome_of(report);
        r.error = exchange_problem(report, "the device information");
        return r;
    }
    // The model and the port count are the search reply's, not the block's.
    put_bounded_text(info->model, sizeof info->model, model);
    info->ports = static_cast<std::uint8_t>(count);
    SettingsFile f{*info, {}};
    for (int p = 1; p <= count; ++p) {
        auto port = get_port_settings(device, p, context, &report);
        if (!port) {
            r.outcome = outcome_of(report);
            r.error = exchange_problem(report, "the settings of COM" + std::to_string(p));
            return r;
        }
        f.ports.push_back(*port);
    }
    r.settings = std::move(f);
    r.outcome = Outcome::done;
    return r;
}

std::vector<DeviceSettingsRead> read_devices_settings(const std::vector<DeviceRecord>& devices,
                                                      const ConfigContext& context, int jobs) {
    // Results keep the order of devices. Threads = min(device count, jobs clamped to
    // 1..kMaxExportJobs); e.g. jobs 0 clamps to 1 and runs on the calling thread. Each worker
    // takes the next index from the atomic counter, so every device is read once and every slot
    // has one writer. An empty list reaches work() and returns at once.
    std::vector<DeviceSettingsRead> results(devices.size());
    const std::size_t workers =
        std::min<std::size_t>(devices.size(), static_cast<std::size_t>(std::clamp(jobs, 1, kMaxExportJobs)));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < devices.size(); i = next++)
            results[i] = read_device_settings(devices[i], context);
    };
    if (workers <= 1) {
        work();
        return results;
    }
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    return results;
}

// Reads all chosen devices first, then writes one file per successful read. chosen, copies and
// reads share one index; the reads run on copies of the records.
Report export_settings(CommandContext& c, const ExportRequest& request, std::vector<ExportedFile>* files) {
    Report report;
    const std::vector<DeviceRecord*> order = walk_order(c.selection);
    if (order.empty()) return report;
    DiscoveryPause pause(c.workstation);

    // Who is read: logged-in devices, the first one's MAC once.
    std::vector<DeviceRecord*> chosen;
    std::vector<DeviceRecord> copies;
    for (DeviceRecord* r : order) {
        // The first device itself is never skipped as a duplicate of its own MAC.
        if (!r->logged_in || (r != order.front() && same_mac(*r, *order.front()))) {
            report.devices.push_back({r, Outcome::skipped});
            continue;
        }
        chosen.push_back(r);
        copies.push_back(*r);
    }
    std::vector<DeviceSettingsRead> reads;
    // The cancel flag is ignored, so the reads run to the end.
    c.op.run_blocking(settings_text::reading, [&](const std::atomic<bool>&) {
        reads = read_devices_settings(copies, c.exchange, request.jobs);
    });

    bool failed = false;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        DeviceRecord& record = *chosen[i];
        ExportedFile out{&record, {}, {}};
        Outcome outcome = reads[i].outcome;
        std::filesystem::path path;
        // An explicit file name is used only when exactly one device is exported; otherwise each
        // device gets an unused numbered name in the directory.
        if (!request.file.empty() && chosen.size() == 1) {
            path = request.file;
        } else {
            const std::string name = default_settings_file_name(record);
            // Strips the extension from the default name to get the stem that numbering extends.
            const auto p = unused_settings_file_name(request.directory,
                                                     name.substr(0, name.size() - kSettingsFileExtension.size()));
            if (p) path = *p;
        }
        if (outcome == Outcome::done) {
            std::error_code ec;
            // An empty path here means unused_settings_file_name ran out of names.
            if (path.empty()) {
                outcome = Outcome::refused;
                out.error = "no free file name in " + request.directory.string();
            } else if (!writable_or_absent(path)) {
                c.op.message(settings_text::read_only, MessageKind::error);
                outcome = Outcome::refused;
                out.error = path.string() + " is read-only";
            } else if (std::filesystem::exists(path, ec) && !request.file.empty() &&
                       c.op.ask(OperatorText(settings_text::file_exists, {path.string()}),
                                Button::yes | Button::no) != Button::yes) {
                outcome = Outcome::cancelled;
                out.error = path.string() + " exists and was kept";
            } else if (const IniStatus s = write_settings_file(path, *reads[i].settings, reads[i].type, c.exchange.catalog);
                       !s) {
                outcome = Outcome::refused;
                out.error = s.error;
            } else {
                out.path = path;
            }
        } else {
            out.error = named(record) + ": " + reads[i].error;
        }
        // A declined overwrite counts as cancelled, not as a failure; the message names the file
        // or, with no path, the directory.
        if (outcome != Outcome::done && outcome != Outcome::cancelled) {
            failed = true;
            auto args = device_text_args(record);
            args.push_back(path.empty() ? request.directory.string() : path.string());
            c.op.message(OperatorText(settings_text::save_failed, args), MessageKind::error);
        }
        report.devices.push_back({&record, outcome});
        if (files) files->push_back(std::move(out));
    }
    report.conclude();
    // The pause ends before the success message is shown.
    pause.release();
    if (!failed && report.outcome == Outcome::done) c.op.message(settings_text::save_ok);
    return report;
}

// Compares the model texts only; any other field may differ.
std::optional<OperatorText> check_settings_model(const SettingsFile& file, const DeviceRecord& device) {
    if (model_of(file.info) != model_of(device)) return OperatorText(settings_text::different_model);
    return std::nullopt;
}

// Starts from the port the device holds and copies the serial fields from the file; delimiters and
// link data are copied only as far as their flags and the link mode say, so everything else keeps
// the device's values.
PortSettings settings_file_port_over(const PortSettings& f, const PortSettings& cur, bool lu) {
    PortSettings w = cur;
    std::memcpy(w.alias, f.alias, sizeof w.alias);
    w.type = f.type;
    w.baud = f.baud;
    w.data_bits = f.data_bits;
    w.parity = f.parity;
    w.stop_bits = f.stop_bits;
    w.flow_control = f.flow_control;
    w.new_delimiter = f.new_delimiter;

    // Member pointers let one lambda handle both directions' delimiter fields.
    struct Group {
        std::uint8_t PortSettings::*kind;
        std::uint16_t PortSettings::*value;
        std::uint16_t PortSettings::*flags;
        std::uint16_t PortSettings::*timer;
        std::uint8_t PortSettings::*len;
        std::uint8_t PortSettings::*c1;
        std::uint8_t PortSettings::*c2;
        std::uint16_t PortSettings::*max;
    };
    const Group sn{&PortSettings::sn_delim_kind, &PortSettings::sn_delim_value, &PortSettings::sn_flags,
                   &PortSettings::sn_timer,      &PortSettings::sn_len,         &PortSettings::sn_char1,
                   &PortSettings::sn_char2,      &PortSettings::sn_max_bytes};
    const Group ns{&PortSettings::ns_delim_kind, &PortSettings::ns_delim_value, &PortSettings::ns_flags,
                   &PortSettings::ns_timer,      &PortSettings::ns_len,         &PortSettings::ns_char1,
                   &PortSettings::ns_char2,      &PortSettings::ns_max_bytes};
    const auto delimiter = [&](const Group& g) {
        if (f.new_delimiter) {
            w.*g.flags = f.*g.flags;
            // Only fields whose flag bit is set are taken: flags 0x2 with length 1 copies the
            // length and first character, while the second character stays the device's.
            if (f.*g.flags & 0x1) w.*g.timer = f.*g.timer;
            if (f.*g.flags & 0x2) {
                w.*g.len = f.*g.len;
                w.*g.c1 = f.*g.c1;
                if (f.*g.len == 2) w.*g.c2 = f.*g.c2;
            }
            if (f.*g.flags & 0x4) w.*g.max = f.*g.max;
            return;
        }
        w.*g.kind = f.*g.kind;
        // With kind 2 the device's low byte stays and the file gives the high byte: device 0x1234,
        // file 0x0D00 gives 0x0D34.
        if (f.*g.kind == 1 || f.*g.kind == 3)
            w.*g.value = f.*g.value;
        else if (f.*g.kind == 2) // one character: the file holds the second byte only
            w.*g.value = static_cast<std::uint16_t>((w.*g.value & 0x00FF) | (f.*g.value & 0xFF00));
    };
    delimiter(sn);
    // The Lu family has a network-to-serial delimiter; the others have the serial buffer choice in
    // its place.
    if (lu)
        delimiter(ns);
    else
        w.keep_serial_buffer = f.keep_serial_buffer;

    // Taken before link_mode is overwritten, since the cases below compare the device's old mode.
    const bool same_mode = cur.link_mode == f.link_mode;
    w.link_mode = f.link_mode;
    switch (f.link_mode) {
    case 1:
        if (lu) {
            // When the file's filter flag is off and the device already runs mode 1 with 11 ext
            // bytes, the device's special IP in bytes 3-6 survives.
            const bool keep_filter = f.ext[2] == 0 && same_mode && cur.ext_len == 11;
            std::memcpy(w.ext, f.ext, 11);
            if (keep_filter) std::memcpy(w.ext + 3, cur.ext + 3, 4);
            w.ext_len = 11;
        } else {
            w.link_port = f.link_port;
            w.filter_ip = f.filter_ip;
            if (f.filter_ip) w.link_ip = f.link_ip;
            w.ext_len = 0;
        }
        w.virtual_com = f.virtual_com;
        break;
    case 2:
        if (lu) {
            // Likewise the device's second connection in bytes 7-12 survives when the file turns
            // that connection off.
            const bool keep_second = f.ext[6] == 0 && same_mode && cur.ext_len == 13;
            std::memcpy(w.ext, f.ext, 13);
            if (keep_second) std::memcpy(w.ext + 7, cur.ext + 7, 6);
            w.ext_len = 13;
        } else {
            w.link_ip = f.link_ip;
            w.link_port = f.link_port;
            w.ext_len = 0;
        }
        w.virtual_com = f.virtual_com;
        break;
    case 3:
        if (lu) {
            // The device keeps as many destination groups as it has, whatever the file lists.
            if (same_mode && cur.ext_len >= 2 && cur.ext_len <= sizeof w.ext) {
                // Copies min(file, device) bytes and leaves ext_len as the device's: device 13,
                // file 25 copies 13 bytes and keeps 13.
                std::memcpy(w.ext, f.ext, std::min(f.ext_len, cur.ext_len));
            } else {
                std::memcpy(w.ext, f.ext, sizeof w.ext);
                w.ext_len = f.ext_len;
            }
        } else {
            w.udp_local_port = f.udp_local_port;
            w.link_ip = f.link_ip;
            w.link_port = f.link_port;
            w.ext_len = 0;
        }
        // UDP sets virtual_com to 2 whatever the file holds.
        w.virtual_com = 2;
        break;
    default:
        // The file holds no link data for these modes: a device already in the mode keeps its own.
        if (!same_mode) {
            // A mode change clears every link field, since the file has nothing to fill them with.
            std::memset(w.ext, 0, sizeof w.ext);
            w.ext_len = 0;
            w.link_ip = 0;
            w.link_port = 0;
            w.filter_ip = 0;
            w.udp_local_port = 0;
        }
        break;
    }
    return w;
}

// Checks the port count, the model and live connections before writing anything. It then writes
// each port, then the system settings, and stops at the first failure with its reason in error.
// keep_network swaps the file's IP, netmask and gateway for the device's own, read first.
Outcome apply_settings_file(CommandContext& c, DeviceRecord& target, const SettingsFile& file,
                            const ApplyOptions& options, std::string* error) {
    const auto fail = [&](Outcome o, std::string why) {
        if (error) *error = std::move(why);
        return o;
    };
    // A file whose port list differs from its declared count is refused before anything is
    // written.
    if (file.ports.size() != file.info.ports) return fail(Outcome::invalid, "the file's port list is incomplete");
    if (check_settings_model(file, target))
        return fail(Outcome::invalid, "the file is for " + model_of(file.info) + ", not " + model_of(target));
    // An A or B in a port's status text asks the operator before a live connection is disturbed.
    const std::string_view status(target.port_status, bounded_length(target.port_status, sizeof target.port_status));
    if (status.find_first_of("AB") != std::string_view::npos && !c.op.ask_yes_no(settings_text::connection_up))
        return fail(Outcome::cancelled, "declined: a connection is up on a port");

    const bool lu = is_lu_family(resolve_config_type(target, c.exchange.catalog));
    Outcome outcome = Outcome::done;
    std::string why;
    c.op.run_blocking(settings_text::applying, [&](const std::atomic<bool>&) {
        DeviceInfo wanted = file.info;
        if (options.keep_network) {
            ExchangeReport r;
            const auto own = get_device_info(target, c.exchange, &r);
            if (!own) {
                outcome = outcome_of(r);
                why = exchange_problem(r, "the device's own addresses");
                return;
            }
            wanted.ip = own->ip;
            wanted.netmask = own->netmask;
            wanted.gateway = own->gateway;
        }
        for (int p = 1; p <= file.info.ports; ++p) {
            // The work is split into ports + 1 steps: with 4 ports progress shows 0, 20, 40, 60,
            // then 80 for the system settings.
            c.op.progress(100 * (p - 1) / (file.info.ports + 1), OperatorText("COM%d", {std::to_string(p)}));
            const PortSettings& from_file = file.ports[static_cast<std::size_t>(p - 1)];
            // The callback merges the file's port over the settings write_port_settings passes in.
            const PortWrite w = write_port_settings(
                target, p, [&](PortSettings& s) { s = settings_file_port_over(from_file, s, lu); }, c.exchange);
            if (w.outcome != Outcome::done) {
                outcome = w.outcome;
                why = "COM" + std::to_string(p) + ": ";
                // Fields the device confirmed with other values are listed by name; otherwise the
                // report says whether the read or the write failed.
                if (!w.differing.empty()) {
                    why += "the device confirmed other values for";
                    for (const auto& d : w.differing)
                        why += " " + d;
                } else {
                    why += exchange_problem(w.report, w.read_failed ? "the current settings" : "the new settings");
                }
                return;
            }
        }
        c.op.progress(100 * file.info.ports / (file.info.ports + 1), OperatorText("System settings"));
        ExchangeReport r;
        if (!set_snmp_texts(target, wanted, true, c.exchange, &r)) {
            // A connection, send or password failure keeps its own outcome; any other failure
            // counts as refused, because the device did not confirm.
            outcome = (!r.connected || !r.sent || r.refused()) ? outcome_of(r) : Outcome::refused;
            why = outcome == Outcome::refused && !r.refused() ? "the device did not confirm the system settings"
                                                              : exchange_problem(r, "the system settings");
        }
    });
    if (outcome != Outcome::done) return fail(outcome, why);
    // Only this one model is restarted, on a copy of the record, and only after everything else
    // succeeded.
    if (model_of(target) == kRestartAfterImportModel) {
        DeviceRecord copy = target;
        const Outcome restarted = send_reboot(c, copy);
        if (restarted != Outcome::done) return fail(restarted, "the restart request did not go out");
    }
    return Outcome::done;
}

// The first device takes the file as it stands, addresses included. The others, when all_selected
// is set, keep their own addresses and must be logged in, match the file's model and not share the
// first device's MAC.
Report import_settings(CommandContext& c, const SettingsFile& file, bool all_selected) {
    Report report;
    DeviceRecord* first = c.selection.first;
    if (!first) return report;
    DiscoveryPause pause(c.workstation);
    // A file for another model is refused before anything is written to any device.
    if (const auto problem = check_settings_model(file, *first)) {
        c.op.message(*problem, MessageKind::error);
        report.devices.push_back({first, Outcome::invalid});
        report.conclude();
        return report;
    }
    bool failed = false;
    const auto apply = [&](DeviceRecord& r, bool keep_network) {
        // The call comes before || failed, so it runs even after an earlier failure.
        failed = apply_and_tell(c, report, r, &file, keep_network) != Outcome::done || failed;
    };
    apply(*first, false);
    if (all_selected) {
        const std::string model = model_of(file.info);
        for (DeviceRecord* r : walk_order(c.selection)) {
            if (r == first) continue;
            if (!r->logged_in || model_of(*r) != model || same_mac(*r, *first)) {
                report.devices.push_back({r, Outcome::skipped});
                continue;
            }
            apply(*r, true);
        }
    }
    // Devices left out of the walk do not make the import fail.
    conclude_without_skipped(report);
    pause.release();
    if (!failed) c.op.message(settings_text::set_ok);
    return report;
}

// Creates a Settings folder under the user data directory, ignoring errors; an empty data
// directory gives an empty path.
std::filesystem::path default_settings_directory() {
    const std::filesystem::path data = user_data_directory();
    if (data.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(data / "Settings", ec);
    return data / "Settings";
}

bool can_export_or_import(const DeviceSelection& s) { return s.first != nullptr && s.first->logged_in; }

namespace {

// The export dialog for one device: what the device holds is read first (off the window thread),
// and Refresh reads one port again.
ExportPrompt export_prompt(CommandContext& c, const DeviceRecord& device, int remaining, const ExportOptions& options,
                           const std::filesystem::path& path) {
    // refresh_port holds c by reference and the device by copy, so the prompt must not outlive the
    // context.
    ExportPrompt p;
    p.device = device;
    p.remaining = remaining;
    p.options = options;
    p.path = path;
    DeviceSettingsRead read;
    // A failed read still opens the dialog, with no settings and read_error set.
    c.op.run_blocking(settings_text::reading, [&](const std::atomic<bool>&) { read = read_device_settings(device, c.exchange); });
    p.type = read.type;
    p.settings = std::move(read.settings);
    p.read_error = read.error;
    p.refresh_port = [&c, device](int port) {
        std::optional<PortSettings> settings;
        c.op.run_blocking(settings_text::reading, [&](const std::atomic<bool>&) {
            settings = get_port_settings(device, port, c.exchange, nullptr);
        });
        return settings;
    };
    return p;
}

} // namespace

// The first device's dialog starts in the remembered directory or the default one; cancelling it
// returns c.cancelled() with nothing written. With save_all, the others follow with a dialog each
// (popup) or without one.
Report export_settings_with_dialog(CommandContext& c) {
    Report report;
    if (!can_export_or_import(c.selection)) return report;
    DiscoveryPause pause(c.workstation);
    DeviceRecord& first = *c.selection.first;
    const int count = static_cast<int>(c.selection.selected.size());
    std::filesystem::path dir = c.profile ? c.profile->get_string(kExportSection, kFullPathKey, "") : std::string();
    if (dir.empty()) dir = default_settings_directory();
    const auto answer = c.ask(export_prompt(c, first, count, {}, dir / default_settings_file_name(first)));
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }

    bool failed = false;
    // With nothing read, the save counts as refused and is reported like a failed write.
    const auto save = [&](DeviceRecord& r, const std::filesystem::path& path, const std::optional<SettingsFile>& settings) {
        const IniStatus s = settings ? write_settings_file(path, *settings, resolve_config_type(r, c.exchange.catalog),
                                                           c.exchange.catalog)
                                     : IniStatus::failure("nothing was read from the device");
        if (!s) {
            failed = true;
            auto args = device_text_args(r);
            args.push_back(path.string());
            c.op.message(OperatorText(settings_text::save_failed, args), MessageKind::error);
        }
        report.devices.push_back({&r, s ? Outcome::done : Outcome::refused});
    };
    const auto remember = [&](const std::filesystem::path& path) {
        // Remembers the folder, not the file, for the next export.
        if (c.profile) (void)c.profile->write_string(kExportSection, kFullPathKey, path.parent_path().string());
    };
    save(first, answer->path, answer->settings);
    remember(answer->path);

    ExportOptions options = answer->options;
    const std::filesystem::path first_dir = answer->path.parent_path();
    std::filesystem::path last_dir = first_dir;
    int remaining = count;
    if (options.save_all) {
        for (DeviceRecord* r : c.selection.selected) {
            --remaining;
            // The first device is also skipped here through its own MAC when it is in the list.
            if (!r->logged_in || same_mac(*r, first)) {
                report.devices.push_back({r, Outcome::skipped});
                continue;
            }
            if (options.popup) {
                const auto next = c.ask(export_prompt(c, *r, remaining, options, last_dir / default_settings_file_name(*r)));
                // Cancelling a later dialog ends the walk; devices already saved keep their files.
                if (!next) break;
                options = next->options;
                save(*r, next->path, next->settings);
                remember(next->path);
                last_dir = next->path.parent_path();
                if (!options.save_all) break;
            } else {
                DeviceSettingsRead read;
                c.op.run_blocking(settings_text::reading, [&](const std::atomic<bool>&) {
                    read = read_device_settings(*r, c.exchange);
                });
                // Without a dialog, files go to the first device's folder named by model only: M,
                // M_1, M_2 and so on.
                const auto path = unused_settings_file_name(first_dir, model_of(*r));
                if (read.outcome != Outcome::done || !path) {
                    failed = true;
                    auto args = device_text_args(*r);
                    args.push_back(path ? path->string() : first_dir.string());
                    c.op.message(OperatorText(settings_text::save_failed, args), MessageKind::error);
                    // A read failure keeps its outcome; a missing name counts as refused.
                    report.devices.push_back({r, read.outcome == Outcome::done ? Outcome::refused : read.outcome});
                    continue;
                }
                save(*r, *path, *read.settings);
            }
        }
    }
    conclude_without_skipped(report);
    pause.release();
    if (!failed) c.op.message(settings_text::save_ok);
    return report;
}

// The first device gets the chosen file with its addresses. With apply_all, the others follow with
// the same file, or with the one each popup dialog picks, and keep their own addresses.
Report import_settings_with_dialog(CommandContext& c) {
    Report report;
    if (!can_export_or_import(c.selection)) return report;
    DiscoveryPause pause(c.workstation);
    DeviceRecord& first = *c.selection.first;
    const int count = static_cast<int>(c.selection.selected.size());
    const auto prompt_for = [&](const DeviceRecord& target, int remaining, const ImportOptions& options,
                                const std::filesystem::path& path) {
        ImportPrompt p;
        p.target = target;
        p.type = resolve_config_type(target, c.exchange.catalog);
        p.remaining = remaining;
        p.options = options;
        p.path = path;
        p.catalog = &c.exchange.catalog;
        return p;
    };
    const std::filesystem::path last = c.profile ? c.profile->get_string(kImportSection, kFullPathKey, "") : std::string();
    const auto answer = c.ask(prompt_for(first, count, {}, last));
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }
    // The full file path is stored, unlike the export's folder.
    if (c.profile) (void)c.profile->write_string(kImportSection, kFullPathKey, answer->path.string());

    bool failed = false;
    // Every device after the first keeps its own addresses: one file must not give several
    // devices one address.
    const auto apply = [&](DeviceRecord& r, const std::optional<SettingsFile>& file, bool keep_network) {
        // A missing file is passed as null and counts as invalid for that device.
        failed = apply_and_tell(c, report, r, file ? &*file : nullptr, keep_network) != Outcome::done || failed;
    };
    apply(first, answer->file, false);

    std::optional<SettingsFile> file = answer->file;
    ImportOptions options = answer->options;
    std::filesystem::path path = answer->path;
    int remaining = count;
    if (options.apply_all && file) {
        for (DeviceRecord* r : c.selection.selected) {
            --remaining;
            // The file check covers a popup that returned no file; the model is checked against
            // the file in use now.
            if (!r->logged_in || !file || model_of(*r) != model_of(file->info) || same_mac(*r, first)) {
                report.devices.push_back({r, Outcome::skipped});
                continue;
            }
            if (options.popup) {
                const auto next = c.ask(prompt_for(*r, remaining, options, path));
                if (!next) break;
                options = next->options;
                file = next->file; // from here on the file this dialog read is the one applied
                path = next->path;
                if (c.profile) (void)c.profile->write_string(kImportSection, kFullPathKey, path.string());
            }
            apply(*r, file, true);
            // Unticking apply_all stops the walk after the current device.
            if (!options.apply_all) break;
        }
    }
    conclude_without_skipped(report);
    pause.release();
    if (!failed) c.op.message(settings_text::set_ok);
    return report;
}

// Visits the file's keys first, then keys only the device has; seen keeps each section and key
// pair to one visit. A key missing from one document is compared as whatever find returns for it
// there.
std::vector<SettingsChange> settings_changes(const IniDocument& device, const IniDocument& file) {
    std::vector<SettingsChange> out;
    std::set<std::pair<std::string, std::string>> seen;
    const auto compare = [&](const IniDocument& doc) {
        for (const std::string& section : doc.sections()) {
            for (const std::string& key : doc.keys(section)) {
                if (!seen.insert({section, key}).second) continue;
                auto d = device.find(section, key);
                auto f = file.find(section, key);
                if (d != f) out.push_back({section, key, std::move(d), std::move(f)});
            }
        }
    };
    compare(file);
    compare(device);
    return out;
}

// Checks the model, reads the device, builds both INI documents with the device's type and UDP
// group count, and lists their differences.
SettingsDiff diff_settings(const DeviceRecord& device, const SettingsFile& file, const ConfigContext& context) {
    SettingsDiff diff;
    if (check_settings_model(file, device)) {
        diff.outcome = Outcome::invalid;
        diff.error = OperatorText(settings_text::different_model).render();
        return diff;
    }
    const DeviceSettingsRead read = read_device_settings(device, context);
    if (read.outcome != Outcome::done) {
        diff.outcome = read.outcome;
        diff.error = read.error;
        return diff;
    }
    const int groups = udp_destination_groups(context.catalog, model_of(device));
    std::string error;
    const auto on_device = settings_document(*read.settings, read.type, groups, &error);
    // The file's document is built only when the device's one succeeded, so error holds whichever
    // failed.
    const auto in_file = on_device ? settings_document(file, read.type, groups, &error) : std::nullopt;
    if (!on_device || !in_file) {
        diff.outcome = Outcome::refused;
        diff.error = error;
        return diff;
    }
    diff.changes = settings_changes(*on_device, *in_file);
    diff.outcome = Outcome::done;
    return diff;
}

} // namespace nw
