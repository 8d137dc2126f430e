#include "commands/login_commands.h"

#include "common/fixed_text.h"

#include "config/config_codec.h"
#include "discovery/device_list_markers.h"
#include "platform/profile_store.h"
#include "tools/reachability.h"

#include <cstring>
#include <memory>

namespace nw {

namespace {

constexpr std::size_t kLoginRequestSize = 30;
constexpr std::size_t kPasswordRequestSize = 50;
constexpr int kCollectionPasses = 5;

void mark(SecurityContext& c, DeviceRecord& r, bool on) {
    if (c.set_marker) c.set_marker(r, marker::login, on);
}

// One device of a multi-device command: its record, its open exchange (or none) and what came back.
struct Pending {
    DeviceRecord* record;
    std::unique_ptr<RequestReply> exchange;
    std::uint8_t status = kStatusUnknown;
    std::uint32_t mask = 0;
    bool finished = false;
};

// Connects (the greeting read and dropped) and sends; nothing when either fails.
std::unique_ptr<RequestReply> connect_and_send(Operator* op, const ChannelTimings& t, Ipv4 ip, std::uint16_t port,
                                               RequestReply::Connect how, const std::uint8_t* request,
                                               std::size_t size) {
    auto exchange = std::make_unique<RequestReply>(op, t);
    if (size == 0 || !exchange->connect(ip, port, how) || !exchange->send(request, size)) return nullptr;
    return exchange;
}

// Visits the devices in turn, at most five passes, one reply wait for each in its turn; `take`
// reads a received block into the device's state and says whether the device is finished. A
// device whose connection closes is finished, and refused when `closed_refuses`.
void collect(std::vector<Pending>& devices,
             const std::function<bool(Pending&, const std::uint8_t*, std::size_t)>& take,
             bool closed_refuses = true) {
    for (int pass = 0; pass < kCollectionPasses; ++pass) {
        bool open = false;
        for (Pending& d : devices) {
            if (d.finished || !d.exchange) continue;
            open = true;
            const auto end = d.exchange->collect(
                [&](std::uint8_t* block, std::size_t n) { return d.finished = take(d, block, n); }, 1, true);
            if (end == RequestReply::ReadEnd::closed && !d.finished) {
                if (closed_refuses) d.status = kStatusRefused;
                d.finished = true;
            }
        }
        if (!open) break;
    }
}

std::uint16_t login_port(const DeviceRecord& r) { return r.protocol_level < 3 ? 23 : 55960; }

} // namespace

std::vector<std::string> device_text_args(const DeviceRecord& r) {
    const auto o = ipv4_octets(r.ip);
    return {bounded_text(r.model, sizeof r.model), std::to_string(o[0]), std::to_string(o[1]), std::to_string(o[2]),
            std::to_string(o[3])};
}

bool can_login(const DeviceSelection& s) { return s.first != nullptr && !s.first->logged_in; }
bool can_logout(const DeviceSelection& s) { return s.first != nullptr && s.first->logged_in; }
bool can_change_password(const DeviceSelection& s) { return s.first != nullptr && s.first->logged_in; }

void login(const DeviceSelection& s, SecurityContext& c) {
    if (!can_login(s)) return;
    DeviceRecord& first = *s.first;
    const int count = static_cast<int>(s.selected.size());
    if (count == 1 && first.serial_ports == 0) {
        c.op.message({security_text::not_supported, device_text_args(first)}, MessageKind::warning);
        return;
    }
    if (first.protocol_level == 0) {
        DeviceRecord probed = first;
        c.op.run_blocking("Connecting to the device...",
                          [&](const std::atomic<bool>&) { probe_config_type(probed, c.timings); });
        first.protocol_level = probed.protocol_level;
    }
    const std::string type = resolve_config_type(first, c.catalog);
    if (!pass_reachability_gate(first, c.search_type)) return;

    LoginPrompt prompt;
    prompt.model = bounded_text(first.model, sizeof first.model);
    prompt.ip = format_ipv4(first.ip);
    prompt.user_name = bounded_text(first.user_name, sizeof first.user_name);
    prompt.selected_count = count;
    const auto answer = c.op.ask_login(prompt);
    if (!answer) return;

    std::uint8_t request[kLoginRequestSize];
    const std::size_t request_size = build_login(answer->password, request, sizeof request);

    if (!answer->apply_to_all || count <= 1) {
        enum class Outcome { no_connect, no_send, replied } outcome = Outcome::no_connect;
        std::uint8_t status = kStatusUnknown;
        const Ipv4 ip = first.ip;
        // The exchange runs off the window thread; the record changes after it, on this thread.
        c.op.run_blocking("Logging in to the device...", [&](const std::atomic<bool>&) {
            RequestReply exchange(nullptr, c.timings);
            if (!exchange.connect(ip, config_port(type), RequestReply::Connect::quick)) return;
            outcome = Outcome::no_send;
            if (request_size == 0 || !exchange.send(request, request_size)) return;
            outcome = Outcome::replied;
            exchange.collect([&](std::uint8_t* block, std::size_t n) {
                status = parse_login_status(block, n);
                return status != kStatusUnknown;
            });
            exchange.close();
        });
        if (outcome == Outcome::no_connect) {
            c.op.message({security_text::not_supported, device_text_args(first)}, MessageKind::warning);
            return;
        }
        if (outcome == Outcome::no_send) {
            c.op.message({security_text::login_unreachable, device_text_args(first)}, MessageKind::warning);
            return;
        }
        if (status == kStatusAccepted) {
            first.logged_in = 1;
            put_bounded_text(first.password, sizeof first.password, answer->password);
            if (c.profile) (void)c.profile->write_string("CurrentLoginPassword", format_ipv4(first.ip), answer->password);
            mark(c, first, true);
            c.op.message({security_text::login_ok, device_text_args(first)});
        } else {
            c.op.message({c.after_manual_add ? security_text::login_unreachable : security_text::login_failed,
                          device_text_args(first)},
                         MessageKind::warning);
        }
        return;
    }

    // Every selected device, each with its own channel kept open for the collection. The questions
    // come first; the exchanges then run off the window thread on copies of the records.
    std::vector<DeviceRecord*> chosen;
    for (DeviceRecord* r : s.selected) {
        if (!same_subnet(*r)) {
            if (c.search_type != 1) {
                if (!c.op.ask_ok_cancel(security_text::other_subnet)) continue;
            } else if (!ensure_reachable(*r)) {
                continue;
            }
        }
        chosen.push_back(r);
    }
    std::vector<DeviceRecord> copies;
    for (DeviceRecord* r : chosen) copies.push_back(*r);
    std::vector<Pending> kept;
    c.op.run_blocking("Logging in to the devices...", [&](const std::atomic<bool>&) {
        for (DeviceRecord& r : copies) {
            if (r.protocol_level == 0) probe_config_type(r, c.timings);
            if (r.logged_in) continue; // already logged in: skipped without a word
            Pending d{&r, nullptr};
            if (r.serial_ports != 0)
                d.exchange = connect_and_send(nullptr, c.timings, r.ip, login_port(r), RequestReply::Connect::quick,
                                              request, request_size);
            d.finished = !d.exchange;
            kept.push_back(std::move(d));
        }
        collect(kept, [&](Pending& d, const std::uint8_t* block, std::size_t n) {
            d.status = parse_login_status(block, n);
            d.exchange->channel().last_status = d.status;
            return d.status != kStatusUnknown;
        });
        for (Pending& d : kept)
            if (d.exchange) d.exchange->close();
    });
    // Back on this thread: the copies' results go to the real records.
    for (Pending& d : kept) {
        DeviceRecord* real = chosen[static_cast<std::size_t>(d.record - copies.data())];
        real->protocol_level = d.record->protocol_level;
        d.record = real;
        if (d.status == kStatusAccepted) {
            real->logged_in = 1;
            put_bounded_text(real->password, sizeof real->password, answer->password);
            mark(c, *real, true);
        }
    }
    for (std::size_t i = 0; i < copies.size(); ++i) chosen[i]->protocol_level = copies[i].protocol_level;
    for (Pending& d : kept) {
        const auto args = device_text_args(*d.record);
        if (d.status == kStatusAccepted) c.op.message({security_text::login_ok, args});
        else if (!d.exchange || c.after_manual_add)
            c.op.message({security_text::not_supported, args}, MessageKind::warning);
        else c.op.message({security_text::login_failed, args}, MessageKind::warning);
    }
}

void logout(const DeviceSelection& s, SecurityContext& c) {
    if (!can_logout(s)) return;
    LogoutPrompt prompt;
    prompt.model = bounded_text(s.first->model, sizeof s.first->model);
    prompt.ip = format_ipv4(s.first->ip);
    prompt.selected_count = static_cast<int>(s.selected.size());
    const auto apply_to_all = c.op.ask_logout(prompt);
    if (!apply_to_all) return;
    auto log_out = [&](DeviceRecord& r) {
        r.logged_in = 0;
        put_bounded_text(r.password, sizeof r.password, "");
        mark(c, r, false);
        c.op.message({security_text::logged_out, device_text_args(r)});
    };
    if (!*apply_to_all) {
        log_out(*s.first);
        return;
    }
    for (DeviceRecord* r : s.selected)
        if (r->logged_in) log_out(*r);
}

void change_password(const DeviceSelection& s, SecurityContext& c) {
    if (!can_change_password(s)) return;
    DeviceRecord& first = *s.first;
    const std::string type = resolve_config_type(first, c.catalog);
    PasswordPrompt prompt;
    prompt.model = bounded_text(first.model, sizeof first.model);
    prompt.ip = format_ipv4(first.ip);
    prompt.selected_count = static_cast<int>(s.selected.size());
    prompt.max_new_length = is_lu_family(type) ? 8 : 20;
    const auto answer = c.op.ask_change_password(prompt);
    if (!answer) return;

    // The old password: what was typed, or (field left as it was) the device's login password.
    auto request_for = [&](const DeviceRecord& r, std::uint8_t* buffer) {
        const std::string old = answer->old_is_login_password ? bounded_text(r.password, sizeof r.password)
                                                              : answer->old_password;
        return build_change_password(old, answer->new_password, buffer, kPasswordRequestSize);
    };
    auto changed = [&](Pending& d) {
        if (d.status == kStatusAccepted) {
            d.record->logged_in = 0;
            mark(c, *d.record, false);
        }
    };
    auto report = [&](const Pending& d) {
        const bool ok = d.status == kStatusAccepted && d.mask == kPasswordReplyMask;
        c.op.message({ok ? security_text::password_changed : security_text::password_not_changed,
                      device_text_args(*d.record)},
                     ok ? MessageKind::information : MessageKind::warning);
    };
    auto open_and_send = [&](DeviceRecord& r) {
        Pending d{&r, nullptr};
        std::uint8_t request[kPasswordRequestSize];
        const std::size_t size = request_for(r, request);
        // connect_retry tells the operator about its retries; the operator is safe to call from
        // the exchange's thread.
        d.exchange = connect_and_send(&c.op, c.timings, r.ip, config_port(resolve_config_type(r, c.catalog)),
                                      RequestReply::Connect::retry, request, size);
        d.finished = !d.exchange;
        return d;
    };
    auto take = [&](Pending& d, const std::uint8_t* block, std::size_t n) {
        d.status = parse_password_reply(block, n, d.mask, answer->new_password);
        return d.status == kStatusRefused || (d.status != kStatusUnknown && d.mask == kPasswordReplyMask);
    };
    // The exchanges run off the window thread (connect_retry can take minutes on a silent device);
    // the records change afterwards, on this thread.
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
            changed(d);
            report(d);
        }
    };

    if (!answer->apply_to_all || s.selected.size() <= 1) {
        exchange({&first}, false);
        return;
    }
    std::vector<DeviceRecord*> logged_in;
    std::vector<DeviceRecord*> set_aside;
    for (DeviceRecord* r : s.selected) (r->logged_in ? logged_in : set_aside).push_back(r);
    exchange(logged_in, true);
    for (DeviceRecord* r : set_aside) c.op.message({security_text::not_logged_in, device_text_args(*r)}, MessageKind::warning);
}

} // namespace nw
