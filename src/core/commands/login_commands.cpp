/*
 * Implements login, logout and password change for the selected devices over the configuration TCP
 * channel. A single device runs one blocking exchange. With apply-to-all, every chosen device
 * first gets its own channel opened and its request sent; collect then visits them in turn for up
 * to five passes, one reply wait each. Exchanges run inside run_blocking on copies of the records
 * (or, for a password change, only reading them). The records' logged_in flag, password and list
 * marker change afterwards on the calling thread. Login and password change also hold a
 * DiscoveryPause for their whole run and conclude a Report of per-device outcomes.
 */
#include "commands/login_commands.h"

#include "platform/login_passwords.h"

#include "common/fixed_text.h"
#include "config/config_codec.h"
#include "config/record_framing.h"
#include "discovery/device_list_markers.h"
#include "platform/profile_store.h"
#include "platform/tcp_socket.h"
#include "tools/reachability.h"

#include <cstring>
#include <memory>

namespace nw {

namespace {

constexpr std::size_t kLoginRequestSize = 30;
constexpr std::size_t kPasswordRequestSize = 50;
constexpr int kCollectionPasses = 5;

// Sets or clears the login marker on the device's list entry.
void mark(CommandContext& c, DeviceRecord& r, bool on) { c.workstation.set_marker(r, marker::login, on); }

// One device of a multi-device command: its record, its open exchange (or none) and what came back.
struct Pending {
    // In login, record points into the copies until the results are mapped back to the real
    // records.
    DeviceRecord* record = nullptr;
    std::unique_ptr<RequestReply> exchange;
    // status stays kStatusUnknown until a reply is parsed; mask accumulates the bits of a password
    // reply.
    std::uint8_t status = kStatusUnknown;
    std::uint32_t mask = 0;
    // A finished device is skipped by later collection passes.
    bool finished = false;
    // Filled even when the connect fails, so the caller can tell the operator why.
    ConnectFailure failure;
};

// Connects (the greeting read and dropped) and sends; no exchange when either fails.
void connect_and_send(Pending& d, const ChannelTimings& t, Ipv4 ip, std::uint16_t port, RequestReply::Connect how,
                      const std::uint8_t* request, std::size_t size) {
    // A size of 0 still attempts the connect, so the failure is recorded, but no exchange is kept.
    auto exchange = std::make_unique<RequestReply>(t);
    const bool connected = exchange->connect(ip, port, how);
    d.failure = exchange->channel().connect_failure();
    if (size == 0 || !connected || !exchange->send(request, size)) return;
    d.exchange = std::move(exchange);
}

// Visits the devices in turn, at most five passes, one reply wait for each in its turn; `take`
// reads a received block into the device's state and says whether the device is finished. A
// device whose connection closes is finished, and refused when `closed_refuses`.
void collect(std::vector<Pending>& devices,
             const std::function<bool(Pending&, const std::uint8_t*, std::size_t)>& take,
             bool closed_refuses = true) {
    // A pass that finds no device still open ends the loop early. take's verdict is stored in
    // d.finished as each block arrives.
    for (int pass = 0; pass < kCollectionPasses; ++pass) {
        bool open = false;
        for (Pending& d : devices) {
            if (d.finished || !d.exchange) continue;
            open = true;
            const auto end = d.exchange->collect(
                [&](std::uint8_t* block, std::size_t n) { return d.finished = take(d, block, n); }, 1, true);
            // A closed connection without a finishing block ends the device. With closed_refuses
            // it becomes refused; otherwise it keeps whatever status it had reached.
            if (end == RequestReply::ReadEnd::closed && !d.finished) {
                if (closed_refuses) d.status = kStatusRefused;
                d.finished = true;
            }
        }
        if (!open) break;
    }
}

// Protocol levels below 3 use the standard configuration port; 3 and above use the other one.
std::uint16_t login_port(const DeviceRecord& r) { return r.protocol_level < 3 ? kConfigPortStandard : kConfigPortLu; }

// Marks the record logged in, stores the password in the record's fixed-size field through
// put_bounded_text, and sets the list marker.
void accept_login(CommandContext& c, DeviceRecord& r, const std::string& password) {
    r.logged_in = 1;
    put_bounded_text(r.password, sizeof r.password, password);
    mark(c, r, true);
}

} // namespace

// The password of a single-device login, for the commands that log in again on their own.
void remember_password(CommandContext& c, const std::string& ip, const std::string& password) {
    // With a password store, its remember result is ignored, and a notice naming a fallback file
    // is shown when the store reports one. Without a store, the password goes into the profile
    // through a LoginPasswords built on it.
    if (c.passwords) {
        (void)c.passwords->remember(ip, password);
        if (const auto file = c.passwords->take_fallback_notice())
            c.op.message(OperatorText(LoginPasswords::kFallbackNotice, {*file}));
    } else if (c.profile) {
        LoginPasswords in_profile(c.profile, false);
        (void)in_profile.remember(ip, password);
    }
}

// Gives the system's error text for a failed connect, the raw code for a setsockopt failure, and
// nothing when no failure occurred. The final return covers any kind the switch does not list.
std::optional<OperatorText> connect_failure_text(const ConnectFailure& f) {
    switch (f.kind) {
    case ConnectFailure::Kind::none:
        return std::nullopt;
    case ConnectFailure::Kind::connect_failed:
        return OperatorText(channel_text::connect_failed, {system_error_text(f.code)});
    case ConnectFailure::Kind::setsockopt_failed:
        return OperatorText(channel_text::setsockopt_failed, {std::to_string(f.code)});
    case ConnectFailure::Kind::retries_exhausted:
        return OperatorText(channel_text::retries_exhausted);
    }
    return std::nullopt;
}

std::optional<OperatorText> LoginPrompt::check(const LoginAnswer& a) const {
    // A user name or password of kLoginTextLimit characters or more is refused. The user-name
    // message takes the model and the four octets of the prompt's ip, and an unparsable ip shows
    // as 0.0.0.0.
    if (a.user_name.size() >= kLoginTextLimit) {
        std::vector<std::string> args{model};
        for (std::uint8_t o : ipv4_octets(parse_ipv4(ip).value_or(0))) args.push_back(std::to_string(o));
        return OperatorText(security_text::user_name_invalid, std::move(args));
    }
    if (a.password.size() >= kLoginTextLimit) return OperatorText(security_text::password_too_long);
    return std::nullopt;
}

std::optional<OperatorText> PasswordPrompt::check(const PasswordAnswer& a) const {
    // The new password may be exactly max_new_length long. The old one is checked only when it was
    // typed.
    if (a.new_password.size() > max_new_length) return OperatorText(security_text::new_password_too_long);
    if (!a.old_is_login_password && a.old_password.size() >= kLoginTextLimit)
        return OperatorText(security_text::password_too_long);
    return std::nullopt;
}

// Only the focused device is looked at. Login needs it not logged in; logout and password change
// need it logged in.
bool can_login(const DeviceSelection& s) { return s.first != nullptr && !s.first->logged_in; }
bool can_logout(const DeviceSelection& s) { return s.first != nullptr && s.first->logged_in; }
bool can_change_password(const DeviceSelection& s) { return s.first != nullptr && s.first->logged_in; }

Report login(CommandContext& c) {
    Report report;
    const DeviceSelection& s = c.selection;
    if (!can_login(s)) return report;
    DiscoveryPause pause(c.workstation);
    DeviceRecord& first = *s.first;
    const int count = static_cast<int>(s.selected.size());
    if (c.refuse_shared_address(first)) {
        report.devices.push_back({&first, Outcome::skipped});
        report.conclude();
        return report;
    }
    // Only a lone device is refused here for lacking serial ports. With several selected, such
    // devices are reported as not supported after the multi-device exchange.
    if (count == 1 && first.serial_ports == 0) {
        c.op.message({security_text::not_supported, device_text_args(first)}, MessageKind::warning);
        report.devices.push_back({&first, Outcome::not_supported});
        report.conclude();
        return report;
    }
    // An unknown protocol level (0) is probed on a copy inside run_blocking, and only the level is
    // copied back on this thread.
    if (first.protocol_level == 0) {
        DeviceRecord probed = first;
        c.op.run_blocking("Connecting to the device...",
                          [&](const std::atomic<bool>&) { probe_config_type(probed, c.exchange.timings); });
        first.protocol_level = probed.protocol_level;
    }
    if (!c.pass_reachability_gate(first)) {
        report.outcome = Outcome::skipped;
        return report;
    }

    LoginPrompt prompt;
    prompt.model = bounded_text(first.model, sizeof first.model);
    prompt.ip = format_ipv4(first.ip);
    prompt.user_name = bounded_text(first.user_name, sizeof first.user_name);
    prompt.selected_count = count;
    const auto answer = c.ask(prompt);
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }

    // The single-device path runs when apply-to-all is off or only one device is selected.
    if (!answer->apply_to_all || count <= 1) {
        ExchangeReport exchange;
        std::uint8_t status = kStatusUnknown;
        // The exchange runs off the window thread; the record changes after it, on this thread.
        c.op.run_blocking("Logging in to the device...", [&](const std::atomic<bool>&) {
            status = login_status(first, answer->password, c.exchange, &exchange);
        });
        const auto args = device_text_args(first);
        Outcome outcome = Outcome::done;
        // No connection gives the not-supported message, and a connection with no request sent
        // gives the unreachable message; both count as unreachable.
        if (!exchange.connected) {
            c.op.message({security_text::not_supported, args}, MessageKind::warning);
            outcome = Outcome::unreachable;
        } else if (!exchange.sent) {
            c.op.message({security_text::login_unreachable, args}, MessageKind::warning);
            outcome = Outcome::unreachable;
        } else if (status == kStatusAccepted) {
            accept_login(c, first, answer->password);
            remember_password(c, format_ipv4(first.ip), answer->password);
            c.op.message({security_text::login_ok, args});
        } else {
            // After a manual add, a refusal is shown with the unreachable text instead of the
            // failed text.
            c.op.message({c.after_manual_add ? security_text::login_unreachable : security_text::login_failed, args},
                         MessageKind::warning);
            // A device that took the connection and never said a word is as unreachable as one
            // that took none.
            outcome = status == kStatusUnknown ? Outcome::unreachable : Outcome::refused;
        }
        report.devices.push_back({&first, outcome});
        report.conclude();
        return report;
    }

    // One login request is built once and sent to every device.
    std::uint8_t request[kLoginRequestSize];
    const std::size_t request_size = build_login(answer->password, request, sizeof request);

    // Every selected device, each with its own channel kept open for the collection. The questions
    // come first; the exchanges then run off the window thread on copies of the records.
    std::vector<DeviceRecord*> chosen;
    std::vector<DeviceRecord*> shared;
    // The shared-address test covers devices other than the focused one that are not logged in,
    // since the focused one was tested above. A device in another subnet is dropped if the
    // operator cancels (non-broadcast search) or if it cannot be made reachable (broadcast
    // search).
    for (DeviceRecord* r : s.selected) {
        if (r != &first && !r->logged_in && c.refuse_shared_address(*r)) {
            shared.push_back(r);
            continue;
        }
        if (!c.same_subnet(*r)) {
            if (c.search_type != SearchType::broadcast) {
                if (!c.op.ask_ok_cancel(security_text::other_subnet)) continue;
            } else if (!c.ensure_reachable(*r)) {
                continue;
            }
        }
        chosen.push_back(r);
    }
    // Copies are made only after all the questions, so the blocking part asks nothing and touches
    // no real record.
    std::vector<DeviceRecord> copies;
    for (DeviceRecord* r : chosen) copies.push_back(*r);
    std::vector<Pending> kept;
    c.op.run_blocking("Logging in to the devices...", [&](const std::atomic<bool>&) {
        for (DeviceRecord& r : copies) {
            // Probing also runs for a device already logged in, so its protocol level is still
            // copied back afterwards.
            if (r.protocol_level == 0) probe_config_type(r, c.exchange.timings);
            if (r.logged_in) continue; // already logged in: skipped without a word
            Pending d;
            d.record = &r;
            if (r.serial_ports != 0)
                connect_and_send(d, c.exchange.timings, r.ip, login_port(r), RequestReply::Connect::quick, request,
                                 request_size);
            // A device with no serial ports, or whose connect or send failed, is finished at once
            // and never visited by collect.
            d.finished = !d.exchange;
            kept.push_back(std::move(d));
        }
        // A block that parses to an unknown status keeps the device waiting for another block; any
        // known status finishes it.
        collect(kept, [&](Pending& d, const std::uint8_t* block, std::size_t n) {
            d.status = parse_login_status(block, n);
            d.exchange->channel().last_status = d.status;
            return d.status != kStatusUnknown;
        });
        for (Pending& d : kept)
            if (d.exchange) d.exchange->close();
    });
    // Back on this thread: the copies' results go to the real records.
    for (std::size_t i = 0; i < copies.size(); ++i) chosen[i]->protocol_level = copies[i].protocol_level;
    for (Pending& d : kept) {
        // d.record points into copies, so its distance from copies.data() is its index in chosen,
        // which was filled in the same order. copies must not grow after the exchanges take these
        // pointers.
        DeviceRecord* real = chosen[static_cast<std::size_t>(d.record - copies.data())];
        d.record = real;
        const auto args = device_text_args(*real);
        Outcome outcome;
        if (d.status == kStatusAccepted) {
            accept_login(c, *real, answer->password);
            outcome = Outcome::done;
        } else if (!d.exchange) {
            // Without an exchange, a device lacking serial ports is not supported; otherwise the
            // connect or send failed.
            outcome = real->serial_ports == 0 ? Outcome::not_supported : Outcome::unreachable;
        } else {
            outcome = d.status == kStatusUnknown ? Outcome::unreachable : Outcome::refused;
        }
        report.devices.push_back({real, outcome});
    }
    // Devices refused for a shared address are reported as skipped, after the exchanged ones.
    for (DeviceRecord* r : shared) report.devices.push_back({r, Outcome::skipped});
    for (const DeviceOutcome& d : report.devices) {
        if (d.outcome == Outcome::skipped) continue;
        const auto args = device_text_args(*d.record);
        const Pending& p = kept[static_cast<std::size_t>(&d - report.devices.data())];
        if (d.outcome == Outcome::done) c.op.message({security_text::login_ok, args});
        else if (!p.exchange || c.after_manual_add)
            c.op.message({security_text::not_supported, args}, MessageKind::warning);
        else c.op.message({security_text::login_failed, args}, MessageKind::warning);
    }
    report.conclude();
    return report;
}

// Logout exchanges nothing with the device: it only clears the record's flag, password and marker
// and reports each device done.
Report logout(CommandContext& c) {
    Report report;
    const DeviceSelection& s = c.selection;
    if (!can_logout(s)) return report;
    DiscoveryPause pause(c.workstation);
    LogoutPrompt prompt;
    prompt.model = bounded_text(s.first->model, sizeof s.first->model);
    prompt.ip = format_ipv4(s.first->ip);
    prompt.selected_count = static_cast<int>(s.selected.size());
    const auto apply_to_all = c.ask(prompt);
    if (!apply_to_all) {
        report.outcome = c.cancelled();
        return report;
    }
    auto log_out = [&](DeviceRecord& r) {
        r.logged_in = 0;
        put_bounded_text(r.password, sizeof r.password, "");
        mark(c, r, false);
        c.op.message({security_text::logged_out, device_text_args(r)});
        report.devices.push_back({&r, Outcome::done});
    };
    // The answer says whether to apply to all. false logs out only the focused device; true logs
    // out every selected device that is logged in.
    if (!*apply_to_all) {
        log_out(*s.first);
    } else {
        for (DeviceRecord* r : s.selected)
            if (r->logged_in) log_out(*r);
    }
    report.conclude();
    return report;
}

Report change_password(CommandContext& c) {
    Report report;
    const DeviceSelection& s = c.selection;
    if (!can_change_password(s)) return report;
    DiscoveryPause pause(c.workstation);
    DeviceRecord& first = *s.first;
    if (c.refuse_shared_address(first)) {
        report.devices.push_back({&first, Outcome::skipped});
        report.conclude();
        return report;
    }
    const std::string type = resolve_config_type(first, c.exchange.catalog);
    PasswordPrompt prompt;
    prompt.model = bounded_text(first.model, sizeof first.model);
    prompt.ip = format_ipv4(first.ip);
    prompt.selected_count = static_cast<int>(s.selected.size());
    // For that family the new password may have at most 8 characters; otherwise the prompt's own
    // limit applies.
    if (is_lu_family(type)) prompt.max_new_length = 8;
    const auto answer = c.ask(prompt);
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }

    // The old password: what was typed, or (field left as it was) the device's login password.
    auto request_for = [&](const DeviceRecord& r, std::uint8_t* buffer) {
        // Built per device because, with apply-to-all, each device may hold a different stored
        // login password.
        const std::string old = answer->old_is_login_password ? bounded_text(r.password, sizeof r.password)
                                                              : answer->old_password;
        return build_change_password(old, answer->new_password, buffer, kPasswordRequestSize);
    };
    auto open_and_send = [&](DeviceRecord& r) {
        Pending d;
        d.record = &r;
        std::uint8_t request[kPasswordRequestSize];
        const std::size_t size = request_for(r, request);
        // Uses the retrying connect, unlike login's quick one, and takes the port from each
        // device's own configuration type.
        connect_and_send(d, c.exchange.timings, r.ip, config_port(resolve_config_type(r, c.exchange.catalog)),
                         RequestReply::Connect::retry, request, size);
        d.finished = !d.exchange;
        return d;
    };
    auto take = [&](Pending& d, const std::uint8_t* block, std::size_t n) {
        d.status = parse_password_reply(block, n, d.mask, answer->new_password);
        // A device finishes on a refusal, or on a known status once the mask equals
        // kPasswordReplyMask. An accepted status with a partial mask keeps it waiting.
        return d.status == kStatusRefused || (d.status != kStatusUnknown && d.mask == kPasswordReplyMask);
    };
    // The exchanges run off the window thread (a retrying connect can take minutes on a silent
    // device); the records change afterwards, on this thread.
    // A single device keeps the status it reached when its connection closes (a device that
    // accepted the old password and closed before the echo is logged out); among many, a
    // closed connection refuses.
    auto exchange = [&](std::vector<DeviceRecord*> targets, bool closed_refuses) {
        std::vector<Pending> devices;
        c.op.run_blocking("Changing the password...", [&](const std::atomic<bool>&) {
            for (DeviceRecord* r : targets) devices.push_back(open_and_send(*r));
            collect(devices, take, closed_refuses);
            for (Pending& d : devices)
                if (d.exchange) d.exchange->close();
        });
        for (Pending& d : devices) {
            // An accepted status alone logs the device out here, even with an incomplete mask;
            // reporting success needs both.
            if (d.status == kStatusAccepted) {
                d.record->logged_in = 0;
                mark(c, *d.record, false);
            }
            const bool ok = d.status == kStatusAccepted && d.mask == kPasswordReplyMask;
            // The connect failure text, if any, is shown as an error before the changed or
            // not-changed message for the same device.
            if (const auto failure = connect_failure_text(d.failure)) c.op.message(*failure, MessageKind::error);
            c.op.message({ok ? security_text::password_changed : security_text::password_not_changed,
                          device_text_args(*d.record)},
                         ok ? MessageKind::information : MessageKind::warning);
            // Refused only on the device's word: no status and no echo (no connection, or one the
            // device took and never answered on) is unreachable.
            Outcome outcome = Outcome::done;
            // Example: no connection leaves status unknown and mask 0, giving unreachable. An
            // accepted status with a partial mask gives refused.
            if (!ok) outcome = d.status == kStatusUnknown && d.mask == 0 ? Outcome::unreachable : Outcome::refused;
            report.devices.push_back({d.record, outcome});
        }
    };

    // With apply-to-all off, or only one device selected, only the focused device is changed.
    if (!answer->apply_to_all || s.selected.size() <= 1) {
        exchange({&first}, false);
        report.conclude();
        return report;
    }
    std::vector<DeviceRecord*> logged_in;
    std::vector<DeviceRecord*> set_aside;
    std::vector<DeviceRecord*> shared;
    // Devices not logged in are set aside and reported as skipped with a warning. Logged-in
    // devices other than the focused one that are refused for a shared address are skipped without
    // an exchange.
    for (DeviceRecord* r : s.selected) {
        if (r != &first && r->logged_in && c.refuse_shared_address(*r)) shared.push_back(r);
        else (r->logged_in ? logged_in : set_aside).push_back(r);
    }
    // All logged-in devices, the focused one included, share one exchange in which a closed
    // connection counts as refused.
    exchange(logged_in, true);
    for (DeviceRecord* r : shared) report.devices.push_back({r, Outcome::skipped});
    for (DeviceRecord* r : set_aside) {
        c.op.message({security_text::not_logged_in, device_text_args(*r)}, MessageKind::warning);
        report.devices.push_back({r, Outcome::skipped});
    }
    report.conclude();
    return report;
}

} // namespace nw
