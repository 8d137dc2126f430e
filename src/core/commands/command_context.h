// What every operator command runs with: the operator, the devices it acts on, the workstation
// (sending to devices, the clock, markers, pausing discovery), the exchange settings, the profile
// store and the forms the front end can show. A command is `Report command(CommandContext&,
// parameters)`: it asks and tells through the operator, and its report says per device how it
// ended, so a front end needs no message to know the result.
#pragma once

#include "commands/forms.h"
#include "commands/operator.h"
#include "config/config_exchanges.h"
#include "discovery/device_record.h"
#include "discovery/management_packet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

class LoginPasswords;
class ProfileStore;
class Launcher;
class ReachabilityGate;

// The devices a command acts on: the selected records in list order, and the first of them (the
// row that is focused and selected).
struct DeviceSelection {
    std::vector<DeviceRecord*> selected;
    DeviceRecord* first = nullptr;
};

// What the commands need of the machine they run on and of the device list: requests to the
// limited broadcast address, the discovery clock, the workstation's address, markers in the list
// and pausing discovery around a command.
class Workstation {
public:
    virtual ~Workstation() = default;

    virtual bool has_endpoint() = 0;
    // Sends one request to 255.255.255.255:55954; false when it did not go out.
    virtual bool send(const ManagementPacket& packet) = 0;
    virtual std::uint32_t now() = 0;
    // The workstation's address, written into network-set requests.
    virtual Ipv4 requester() = 0;
    // Adds (on) or removes a marker in the row of a record.
    virtual void set_marker(DeviceRecord& record, std::string_view marker, bool on) = 0;
    virtual void hide_tip() {}

    // Around a command: no search cycle starts, the receive worker is parked, tips are off, and
    // with `ticks` the tick worker is parked too. Pauses nest; resume() undoes the latest pause().
    // Take them through DiscoveryPause.
    virtual void pause(bool ticks) = 0;
    virtual void resume() = 0;
    // Lets replies in again before the command ends (the network settings command does this just
    // before it sends, so the device's first replies under its new identity are caught).
    virtual void resume_receiving() = 0;
};

// Discovery paused for the life of the object (or until release()).
class DiscoveryPause {
public:
    explicit DiscoveryPause(Workstation& workstation, bool ticks = false) : workstation_(&workstation) {
        workstation.pause(ticks);
    }
    ~DiscoveryPause() { release(); }
    DiscoveryPause(const DiscoveryPause&) = delete;
    DiscoveryPause& operator=(const DiscoveryPause&) = delete;
    void release() {
        if (workstation_) workstation_->resume();
        workstation_ = nullptr;
    }

private:
    Workstation* workstation_;
};

// How a command ended, for one device or as a whole.
enum class Outcome {
    done,          // did what was asked: the request went out, the device accepted
    nothing,       // nothing to act on (no device, no endpoint): nothing shown, nothing sent
    cancelled,     // the operator cancelled a question or a form
    invalid,       // the operator's answer broke a rule; its text was shown
    unavailable,   // the command needs a form this front end cannot show
    not_sent,      // a request did not leave the workstation
    not_supported, // the device does not offer the service
    unreachable,   // no connection, or a connection and then no answer
    refused,       // the device refused (password) or did not confirm what was sent
    skipped,       // left out: not logged in, or the operator declined it
};

struct DeviceOutcome {
    DeviceRecord* record = nullptr;
    Outcome outcome = Outcome::nothing;
};

struct Report {
    Outcome outcome = Outcome::nothing;
    std::vector<DeviceOutcome> devices; // in the order the command visited them

    // The whole: done when every device is; else the first device's outcome that is not.
    void conclude();
    const DeviceOutcome* find(const DeviceRecord* record) const;
};

// Hooks that run after a command changed devices (the virtual COM follow-up uses one).
using FollowUp = std::function<void(const Report&)>;

// The virtual COM list's follow-up of port settings the COM port sheet writes: a snapshot of the
// redirector's ports before the first port is written, one call per port written (the device's
// address, the port from 1, the TCP port of the new settings or 0, the role — 1 TCP server, 0 TCP
// client, 2 any other mode — and whether the settings switch virtual COM mode on, with the row the
// same device's previous port updated or -1; it returns the row it updated, or -1), and dropping the
// snapshot at the end. Hooks left empty do nothing.
struct PortSetHooks {
    std::function<void()> snapshot_redirector;
    std::function<int(Ipv4 ip, int port, std::uint16_t tcp_port, int role, bool virtual_com, int after_row)>
        after_port_set;
    std::function<void()> drop_snapshot;
};

struct CommandContext {
    CommandContext(Operator& o, Workstation& w) : op(o), workstation(w) {}

    Operator& op;
    Workstation& workstation;
    DeviceSelection selection;
    ConfigContext exchange;            // channel timings and the model catalog
    ProfileStore* profile = nullptr;   // the user settings the commands remember things in
    // Where a single-device login keeps the password it used; without one, the profile file.
    LoginPasswords* passwords = nullptr;
    SearchType search_type = SearchType::broadcast; // the reachability gate depends on it
    FormSet forms;
    Launcher* launcher = nullptr;      // outside programs; the system's when null
    // The subnet-reachability gate; without one every device counts as reachable as it is (tests
    // that must never change the workstation's addresses leave it out).
    ReachabilityGate* reachability = nullptr;
    std::vector<FollowUp> follow_ups;
    PortSetHooks port_hooks;
    // The login was started right after the operator entered the device by hand.
    bool after_manual_add = false;

    // Shows the form of `prompt`; nothing when the operator cancels. A form the front end did not
    // provide is said to be unavailable here (an error message), and `form_unavailable` is set.
    template <class Prompt> std::optional<typename Prompt::Answer> ask(const Prompt& prompt) {
        if (Form<Prompt>* form = forms.find<Prompt>()) return form->ask(prompt);
        form_unavailable = true;
        op.message(OperatorText(kFormUnavailable, {Prompt::kTitle}), MessageKind::error);
        return std::nullopt;
    }
    bool form_unavailable = false;
    // The outcome of a cancelled form: unavailable when the front end could not show it.
    Outcome cancelled() const { return form_unavailable ? Outcome::unavailable : Outcome::cancelled; }

    void follow_up(const Report& report) const {
        for (const FollowUp& f : follow_ups) f(report);
    }

    static constexpr const char* kFormUnavailable = "The \"%s\" dialog is not available here.";

    // The gate's questions: whether the device lies in a subnet of the interface towards it (the
    // interfaces read afresh), and making it reachable with a temporary address.
    bool same_subnet(const DeviceRecord& record) const;
    bool ensure_reachable(const DeviceRecord& record) const;
    // The gate of a single-device command: with a broadcast search a device in another subnet must
    // be made reachable; false ends the command without a word (the gate said what it had to).
    bool pass_reachability_gate(const DeviceRecord& record) const;
    static constexpr const char* kMakingReachable = "Looking for a free address in the subnet of the device...";

    // A connection cannot tell two devices at one address apart: whichever answers would be
    // configured, and the other row marked. A command that talks TCP to a device whose address
    // another listed device shares says so and leaves that device alone (true).
    bool refuse_shared_address(const DeviceRecord& record) const;
    static constexpr const char* kSharedAddress =
        "Two devices answer at %d.%d.%d.%d: a connection cannot tell them apart, so nothing was sent. Give one "
        "of them another address first.";
};

// The outcome of a configuration exchange that gave nothing: unreachable without a connection, a
// sent request or any answer; refused when the device refused the password or answered only part.
Outcome outcome_of(const ExchangeReport& report);

// "model" and the four address bytes, the arguments of the device-naming texts.
std::vector<std::string> device_text_args(const DeviceRecord& r);

} // namespace nw
