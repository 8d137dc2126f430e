/*
 * Carries out a firmware download over the selected devices. walk_order fixes the device list, and
 * download_firmware first refuses a bad file name. Then, under a discovery pause, it vets each
 * device on this thread (reachability, Telnet fix-up), probes unknown configuration types in
 * parallel, loads each needed image once and asks about versions that are not newer. Transfers run
 * in parallel through for_each_at_most on per-device copies, with one ProgressBoard, then devices
 * that asked for a login get one more round. download_firmware_with_dialog only fills the request
 * from the dialog before handing over.
 */
#include "commands/firmware.h"

#include "commands/login_commands.h"
#include "common/fixed_text.h"
#include "config/config_types.h"
#include "platform/profile_store.h"
#include "tools/reachability.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

namespace nw {

namespace {

// Each byte goes through unsigned char so tolower never gets a negative value for characters above
// 127.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first device always leads; with `all` the rest of the selection follows in its order,
// skipping nulls and the first so it is not visited twice. Without a first device the list is
// empty even when others are selected.
std::vector<DeviceRecord*> walk_order(const DeviceSelection& s, bool all) {
    std::vector<DeviceRecord*> out;
    if (!s.first) return out;
    out.push_back(s.first);
    if (!all) return out;
    for (DeviceRecord* r : s.selected)
        if (r && r != s.first) out.push_back(r);
    return out;
}

// For example {2, 10} gives "2.10"; the minor part is not zero-padded.
std::string version_text(const FirmwareVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// One progress for every transfer under way: the bytes of all devices together, and the line of
// the device that moved last. Transfers report from their own threads.
class ProgressBoard {
  public:
    // One slot per device index, all zero, so devices that have not reported yet add nothing to
    // either sum.
    ProgressBoard(Operator& op, std::size_t devices) : op_(op), done_(devices, 0), total_(devices, 0) {}

    // Replaces this device's counts rather than adding to them; `device` is the worker's index k,
    // so each thread writes only its own slot.
    void bytes(std::size_t device, std::size_t done, std::size_t total, const OperatorText& line) {
        std::lock_guard lock(mutex_);
        done_[device] = done;
        total_[device] = total;
        show(line, false);
    }
    // Always forwarded, even when neither the percent nor the line changed.
    void status(const OperatorText& line) {
        std::lock_guard lock(mutex_);
        show(line, true);
    }

  private:
    // Runs under the mutex, so the sums and the last-shown fields stay consistent. Example: device
    // 0 at 50/100 alone shows 50%; once device 1 reports 0/300 the same call gives 50*100/400 =
    // 12%, so the bar can step back as new totals arrive. A zero total shows 0%.
    void show(const OperatorText& line, bool always) {
        std::size_t done = 0, total = 0;
        for (std::size_t i = 0; i < done_.size(); ++i) {
            done += done_[i];
            total += total_[i];
        }
        const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
        const std::string rendered = line.render();
        if (!always && percent == last_percent_ && rendered == last_line_) return;
        last_percent_ = percent;
        last_line_ = rendered;
        op_.progress(percent, line);
    }

    Operator& op_;
    std::mutex mutex_;
    std::vector<std::size_t> done_, total_;
    // -1 is never a computed percent, so the first report is always shown.
    int last_percent_ = -1;
    std::string last_line_;
};

// Runs `work(i)` for every index with at most `jobs` at once.
void for_each_at_most(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) {
    // For example count 3 with jobs 4 gives 3 workers; jobs 0 or below is clamped to 1, and jobs
    // above kMaxFirmwareJobs is capped there.
    const std::size_t workers =
        std::min<std::size_t>(count, static_cast<std::size_t>(std::clamp(jobs, 1, kMaxFirmwareJobs)));
    // Workers claim indexes by post-increment of this shared counter, so each index below count is
    // worked exactly once and a worker stops at its first claim past the end.
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            work(i);
    };
    // With one worker, or none when count is 0, the work runs on the calling thread and no thread
    // is made.
    if (workers <= 1) {
        run();
        return;
    }
    // All threads are joined before returning, because `run` refers to `next` and `work` on this
    // stack.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i)
        threads.emplace_back(run);
    for (std::thread& t : threads)
        t.join();
}

// Codes -1, -2 and -3 have their own texts, and any other code, including 0, reads as not
// downloaded. Only the magic text takes no device arguments.
OperatorText result_text(const FirmwareDeviceResult& r) {
    const auto args = device_text_args(*r.record);
    switch (r.transfer.code) {
    case -1:
        return OperatorText(firmware_text::unmatched, args);
    case -2:
        return OperatorText(firmware_text::bad_magic);
    case -3:
        return OperatorText(firmware_text::bad_login, args);
    default:
        return OperatorText(firmware_text::not_downloaded, args);
    }
}

// The transfer runs on `copy` so worker threads never write the table's record; index ties it back
// to its result.
struct Pending {
    std::size_t index; // into the results
    DeviceRecord copy; // what the transfer works on (the table's record is touched on this thread only)
};

} // namespace

// Only the last five characters of the lower-cased path are searched, so "a.bin" and "a.hexx" pass
// while "a.hex.old" fails. Names shorter than five characters are refused.
bool check_firmware_file(const std::filesystem::path& path) {
    const std::string name = lower(path.string());
    if (name.size() < 5) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - 5);
    const bool named = tail.find(".hex") != std::string_view::npos ||
                       tail.find(".dld") != std::string_view::npos ||
                       tail.find(".bin") != std::string_view::npos;
    if (!named) return false;
    std::error_code ec;
    // The error_code form keeps a missing or unreadable path from throwing; it simply fails the
    // check.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// Every 'V' or 'v' with at least three more characters after it starts a try, and the last success
// wins. For example "fw_V1.2_v3.04.bin" gives {3, 4}. A part longer than four digits fails its
// try, because the fifth digit is not the expected '.'.
std::optional<FirmwareVersion> version_in_text(std::string_view text) {
    std::optional<FirmwareVersion> found;
    for (std::size_t i = 0; i + 3 < text.size(); ++i) {
        if (text[i] != 'V' && text[i] != 'v') continue;
        std::size_t j = i + 1;
        int major = 0, minor = 0, digits = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && digits < 4)
            major = major * 10 + (text[j++] - '0'), ++digits;
        if (digits == 0 || j >= text.size() || text[j] != '.') continue;
        ++j;
        digits = 0;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && digits < 4)
            minor = minor * 10 + (text[j++] - '0'), ++digits;
        if (digits == 0) continue;
        found = FirmwareVersion{major, minor};
    }
    return found;
}

// Only cancelled, file and the three connection failures have their own outcomes; any other
// failure counts as refused.
Outcome firmware_outcome(const TransferResult& r) {
    if (r.ok()) return Outcome::done;
    switch (r.failure) {
    case FirmwareFailure::cancelled:
        return Outcome::cancelled;
    case FirmwareFailure::file:
        return Outcome::invalid;
    case FirmwareFailure::no_connection:
    case FirmwareFailure::no_answer:
    case FirmwareFailure::closed:
        return Outcome::unreachable;
    default:
        return Outcome::refused;
    }
}

Report download_firmware(CommandContext& c, const FirmwareRequest& request,
                         std::vector<FirmwareDeviceResult>* out) {
    Report report;
    const std::vector<DeviceRecord*> order = walk_order(c.selection, request.apply_all);
    // With no device there is nothing to do: the report stays empty and nothing is asked.
    if (order.empty()) return report;
    // The file is checked before the pause and before any device is touched, so the report then
    // lists no devices.
    if (!check_firmware_file(request.file)) {
        c.op.message(request.kernel ? firmware_text::kernel_invalid : firmware_text::ap_invalid,
                     MessageKind::error);
        report.outcome = Outcome::invalid;
        return report;
    }
    // The pause object lives until the function returns, covering every step below, including both
    // exits through finish.
    DiscoveryPause pause(c.workstation);
    // One result per device in walk order; outcomes start at the header's default until a step
    // sets them.
    std::vector<FirmwareDeviceResult> results(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        results[i].record = order[i];
    // Both exits after the pause go through here, so every visited device lands in the report and
    // in `out`.
    const auto finish = [&]() {
        for (const FirmwareDeviceResult& r : results)
            report.devices.push_back({r.record, r.outcome});
        report.conclude();
        if (out) *out = results;
        return report;
    };

    // Reachability, device by device in list order.
    std::vector<Pending> pending;
    // Serial on this thread because each step may ask the operator. With a broadcast search, an
    // unreachable device marks it and all later devices unreachable and ends the loop, but devices
    // already pending still go on to transfer. Other search types ask per device, and a refusal
    // skips only that one.
    for (std::size_t i = 0; i < order.size(); ++i) {
        DeviceRecord& r = *order[i];
        if (!c.same_subnet(r)) {
            if (c.search_type == SearchType::broadcast) {
                if (!c.ensure_reachable(r)) {
                    // The whole command ends here: the walk too.
                    for (std::size_t j = i; j < order.size(); ++j) {
                        results[j].outcome = Outcome::unreachable;
                        results[j].error = "not reachable from this workstation's subnets";
                    }
                    break;
                }
            } else if (!c.op.ask_ok_cancel(security_text::other_subnet)) {
                results[i].outcome = Outcome::skipped;
                results[i].error = "in another subnet; skipped";
                continue;
            }
        }
        // The fix-up runs on the table's record, and the copy is taken only afterwards, so the
        // transfer sees whatever it changed.
        if (needs_telnet_fixup(r)) {
            TelnetFixupResult fixed;
            c.op.run_blocking(firmware_text::preparing,
                              [&](const std::atomic<bool>&) { fixed = telnet_fixup(r, request.fixup); });
            if (!fixed.go_on) {
                // Skipped with the fix-up's own message.
                if (fixed.message) c.op.message(*fixed.message, MessageKind::error);
                results[i].outcome = Outcome::skipped;
                results[i].error = fixed.detail;
                continue;
            }
        }
        pending.push_back({i, r});
    }

    // Devices that report no configuration type are probed on the firmware ports, several at once.
    const auto unknown = [](const DeviceRecord& d) { return d.protocol_level == 0 || d.protocol_level > 4; };
    // The parallel probe is started only when some pending device has a level of 0 or above 4. It
    // writes the copies only.
    if (std::any_of(pending.begin(), pending.end(), [&](const Pending& p) { return unknown(p.copy); })) {
        c.op.run_blocking(firmware_text::preparing, [&](const std::atomic<bool>&) {
            for_each_at_most(pending.size(), request.jobs, [&](std::size_t k) {
                if (unknown(pending[k].copy)) probe_config_type(pending[k].copy, request.timings.channel);
            });
        });
    }
    bool need_hex = false, need_binary = false, need_magic = false;
    for (auto it = pending.begin(); it != pending.end();) {
        FirmwareDeviceResult& r = results[it->index];
        const std::uint8_t level = it->copy.protocol_level;
        // Only a valid level is written back to the table's record, and that happens here on this
        // thread.
        if (level >= 1 && level <= 4) r.record->protocol_level = level;
        if (const auto type = config_type_of_level(level)) r.type = std::string(*type);
        // Still unknown after the probe: reported unless the walk is quiet, that is apply_all
        // without report, and dropped from the transfers.
        if (unknown(it->copy)) {
            r.outcome = Outcome::unreachable;
            r.error = "the device answers on none of the firmware ports";
            if (!request.apply_all || request.report) c.op.message(result_text(r), MessageKind::error);
            it = pending.erase(it);
            continue;
        }
        // Level 1 takes the hex image and levels 2 to 4 the binary one, with the magic check only
        // for level 2. This matches the switch in transfer_all, so each image it dereferences has
        // been loaded.
        need_hex |= level == 1;
        need_binary |= level >= 2;
        need_magic |= level == 2;
        ++it;
    }

    // The image is read and checked whole before any device is sent a byte.
    std::optional<FirmwareImage> hex_image, binary_image;
    std::string error;
    // The binary image is loaded only if the hex load left no error. On any error every device
    // still pending is marked invalid and nothing is sent; devices dropped earlier keep their own
    // outcomes.
    if (need_hex) hex_image = load_firmware_image(request.file, true, false, &error);
    if (error.empty() && need_binary)
        binary_image = load_firmware_image(request.file, false, need_magic, &error);
    if (!error.empty()) {
        c.op.message(OperatorText(firmware_text::file_refused, {error}), MessageKind::error);
        for (const Pending& p : pending) {
            results[p.index].outcome = Outcome::invalid;
            results[p.index].error = error;
        }
        return finish();
    }

    // Not newer than what the device runs: only when the operator says so.
    const auto file_version = version_in_text(request.file.filename().string());
    // A kernel download compares against the record's kernel numbers, and an AP download against a
    // version parsed from ap_info. No question is asked when either version is missing, when the
    // file is newer, or when allow_downgrade is set. Example: "ap_V2.3.bin" against a device on
    // 2.3 is not newer, so the operator is asked, and a No skips that device.
    for (auto it = pending.begin(); it != pending.end();) {
        const DeviceRecord& d = it->copy;
        const std::optional<FirmwareVersion> current =
            request.kernel ? std::optional<FirmwareVersion>(FirmwareVersion{d.kernel_major, d.kernel_minor})
                           : version_in_text(bounded_text(d.ap_info, sizeof d.ap_info));
        if (file_version && current && *file_version <= *current && !request.allow_downgrade) {
            auto args = device_text_args(d);
            args.push_back(version_text(*current));
            args.push_back(version_text(*file_version));
            if (!c.op.ask_yes_no(OperatorText(firmware_text::not_newer, args))) {
                FirmwareDeviceResult& r = results[it->index];
                r.outcome = Outcome::skipped;
                r.error = "runs version " + version_text(*current) + "; the file holds " +
                          version_text(*file_version);
                it = pending.erase(it);
                continue;
            }
        }
        ++it;
    }

    // The Lu family asks once, for the first device that reaches its transfer.
    if (!pending.empty() && pending.front().copy.protocol_level >= 3 &&
        !c.op.ask_ok_cancel(firmware_text::confirm_lu)) {
        // Only the front pending device is checked and asked about; a cancel drops just that
        // device, and any other Lu device goes on without a question.
        FirmwareDeviceResult& r = results[pending.front().index];
        r.outcome = Outcome::cancelled;
        r.error = "cancelled";
        pending.erase(pending.begin());
    }

    const std::string file_name = request.file.filename().string();
    // Each call makes its own ProgressBoard sized to `which`. All of its devices share one cancel
    // flag from run_blocking.
    const auto transfer_all = [&](std::vector<Pending>& which) {
        ProgressBoard board(c.op, which.size());
        c.op.run_blocking(firmware_text::begin, [&](const std::atomic<bool>& cancel) {
            for_each_at_most(which.size(), request.jobs, [&](std::size_t k) {
                DeviceRecord& d = which[k].copy;
                auto args = device_text_args(d);
                args.insert(args.begin(), file_name);
                const OperatorText line(firmware_text::downloading, args);
                TransferControl control;
                control.cancel = &cancel;
                control.gateway_tool = request.gateway_tool;
                control.lu_tool = request.lu_tool;
                // k is captured by value so each device's callback writes its own board slot.
                control.progress = [&, k](std::size_t done, std::size_t total) {
                    board.bytes(k, done, total, line);
                };
                // A non-negative `seconds` is appended after spaces, such as "Rebooting      12".
                control.status = [&](std::string_view text, int seconds) {
                    std::string t(text);
                    if (seconds >= 0) t += "      " + std::to_string(seconds);
                    board.status(OperatorText(t));
                };
                // Each k has its own index into results, so workers write distinct entries without
                // a lock.
                TransferResult& r = results[which[k].index].transfer;
                // The settle wait happens on each worker thread before its device starts, so
                // devices running in parallel wait at the same time.
                std::this_thread::sleep_for(std::chrono::milliseconds(request.timings.settle_ms));
                // Levels 3 and 4 both use lu_download and differ only in its third argument; any
                // other level reaching here takes the level-4 call.
                switch (d.protocol_level) {
                case 1:
                    r = tcp_firmware_transfer(d, *hex_image, request.timings, control);
                    break;
                case 2:
                    r = zema_download(d, *binary_image, request.timings, control);
                    break;
                case 3:
                    r = lu_download(d, *binary_image, false, !request.kernel, request.timings, control);
                    break;
                default:
                    r = lu_download(d, *binary_image, true, !request.kernel, request.timings, control);
                    break;
                }
            });
        });
    };
    transfer_all(pending);

    // A device that asked for a login it was not given: the operator is asked, then it goes again.
    std::vector<Pending> again;
    // Only devices that failed with login_needed are retried, and the login is asked one device at
    // a time on this thread. A cancel turns that result into a cancelled transfer. An answer is
    // written into the copy for the retry and into the table's record so later commands keep it.
    for (Pending& p : pending) {
        if (results[p.index].transfer.failure != FirmwareFailure::login_needed) continue;
        LoginPrompt prompt;
        prompt.model = bounded_text(p.copy.model, sizeof p.copy.model);
        prompt.ip = format_ipv4(p.copy.ip);
        prompt.user_name = bounded_text(p.copy.user_name, sizeof p.copy.user_name);
        prompt.authorize = true;
        const auto answer = c.ask(prompt);
        if (!answer) {
            results[p.index].transfer = TransferResult{
                0, FirmwareFailure::cancelled, "the login was cancelled", 0, {}, false, {}, {}};
            continue;
        }
        put_bounded_text(p.copy.user_name, sizeof p.copy.user_name, answer->user_name);
        put_bounded_text(p.copy.password, sizeof p.copy.password, answer->password);
        p.copy.logged_in = 1;
        DeviceRecord& table = *results[p.index].record;
        put_bounded_text(table.user_name, sizeof table.user_name, answer->user_name);
        put_bounded_text(table.password, sizeof table.password, answer->password);
        again.push_back(p);
    }
    // The second round reuses the same results indexes, overwriting the first transfer result. It
    // has a fresh progress board, and no third round follows.
    if (!again.empty()) transfer_all(again);

    // What the operator is told: every device's result, or one count at the end of a quiet walk.
    int upgraded = 0;
    // Devices whose login was cancelled are here too. They end as cancelled, so no message is
    // shown for them.
    for (const Pending& p : pending) {
        FirmwareDeviceResult& r = results[p.index];
        r.outcome = firmware_outcome(r.transfer);
        r.error = r.transfer.ok()
                      ? r.transfer.detail
                      : std::string(firmware_failure_name(r.transfer.failure)) + ": " + r.transfer.detail;
        if (r.outcome == Outcome::done) ++upgraded;
        // In a quiet walk only the success count is kept, and per-device messages are left out.
        if (request.apply_all && !request.report) continue;
        if (!r.transfer.tool_error.empty())
            c.op.message(
                OperatorText(firmware_text::tool_failed, {r.transfer.tool_program, r.transfer.tool_error}),
                MessageKind::error);
        // A remind callback takes the place of the success message.
        if (r.outcome == Outcome::done) {
            if (request.remind)
                request.remind(*r.record);
            else
                c.op.message(OperatorText(firmware_text::upgraded, device_text_args(*r.record)));
        } else if (r.outcome != Outcome::cancelled) {
            // The connection failure text, when there is one, comes before the result text.
            if (const auto failure = connect_failure_text(r.transfer.connect_failure))
                c.op.message(*failure, MessageKind::error);
            c.op.message(result_text(r), MessageKind::error);
        }
    }
    // The single count message is shown only in a quiet walk.
    if (request.apply_all && !request.report)
        c.op.message(OperatorText(firmware_text::total, {std::to_string(upgraded)}));
    return finish();
}

std::optional<OperatorText> FirmwareDownloadPrompt::check(const FirmwareDialogAnswer& a) const {
    if (!check_firmware_file(a.chosen()))
        return OperatorText(a.kernel ? firmware_text::kernel_invalid : firmware_text::ap_invalid);
    return std::nullopt;
}

// Empty when there is no user data folder. A failed create is ignored through the error_code, and
// the path is returned anyway.
std::filesystem::path default_firmware_directory() {
    const std::filesystem::path data = user_data_directory();
    if (data.empty()) return {};
    std::error_code ec;
    std::filesystem::create_directories(data / "Firmware", ec);
    return data / "Firmware";
}

Report download_firmware_with_dialog(CommandContext& c, FirmwareRequest request,
                                     std::vector<FirmwareDeviceResult>* results) {
    Report report;
    // Without a first device no dialog is shown and the report stays empty.
    if (!c.selection.first) return report;
    DiscoveryPause pause(c.workstation);
    FirmwareDownloadPrompt prompt;
    prompt.device = *c.selection.first;
    prompt.selected = static_cast<int>(c.selection.selected.size());
    // An empty key offers the default folder, with a separator so the file dialog opens inside it.
    const auto remembered = [&](const char* key) {
        std::string path = c.profile ? c.profile->get_string(kFirmwareSection, key, "") : std::string();
        if (path.empty()) {
            const std::filesystem::path dir = default_firmware_directory();
            if (!dir.empty()) path = (dir / "").string();
        }
        return path;
    };
    prompt.kernel_path = remembered(kKernelPathKey);
    prompt.ap_path = remembered(kApPathKey);
    ProfileStore* profile = c.profile;
    // The profile pointer is captured by value; write failures are ignored.
    prompt.remember = [profile](const FirmwareDialogAnswer& a) {
        if (!profile) return;
        (void)profile->write_string(kFirmwareSection, kKernelPathKey, a.kernel_path);
        (void)profile->write_string(kFirmwareSection, kApPathKey, a.ap_path);
    };
    const auto answer = c.ask(prompt);
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }
    // The final answer is stored here as well, whether or not the form called remember.
    prompt.remember(*answer);
    request.file = answer->chosen();
    request.kernel = answer->kernel;
    // apply_all counts only with more than one device selected, and report only with apply_all.
    // `request` is a copy, so the caller's request is unchanged.
    request.apply_all = answer->apply_all && prompt.selected > 1;
    request.report = request.apply_all && answer->report;
    return download_firmware(c, request, results);
}

} // namespace nw
