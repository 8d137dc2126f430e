// What the one-datagram device commands (network settings, locate, reboot, erase) need from the
// device list they run on: the selected records, the markers, pausing discovery, and sending a
// request to the limited broadcast address. The desktop program's list, the command-line tool and
// tests each provide one.
#pragma once

#include "discovery/device_record.h"
#include "discovery/management_packet.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

class DiscoveryService;

// The texts these commands show, besides their own.
namespace udp_text {
inline constexpr const char* restart_notice =
    "For some models, the devices will restart to make the configurations work. Please wait a moment !!!\r\n"
    "If the configurations were not changed, it may be something wrong in user name, password or IP "
    "configuration. Please check these again !";
// A request that did not leave the workstation is not reported as done.
inline constexpr const char* not_sent = "The request could not be sent to the device (%s, %d.%d.%d.%d).";
} // namespace udp_text

class Operator;
struct LoginAnswer;

// The login dialog in its Authorize form for a record copy; on OK the user name and password go
// into the copy. Nothing when the operator cancels.
std::optional<LoginAnswer> ask_authorize(Operator& op, DeviceRecord& copy, int selected_count);
// Sets a record's user name and password (NUL-padded, cut to their buffers).
void set_credentials(DeviceRecord& record, std::string_view user_name, std::string_view password);

// How a command ended.
enum class CommandOutcome {
    nothing,   // no device, or no endpoint: nothing shown, nothing sent
    cancelled, // the operator cancelled a dialog or a question
    sent,      // every request went out
    not_sent,  // a request did not go out (reported to the operator)
};

class UdpCommandHost {
public:
    virtual ~UdpCommandHost() = default;

    // The record of the row that is both focused and selected; nullptr when there is none.
    virtual DeviceRecord* first() = 0;
    // Every selected record in list order (the first one among them).
    virtual std::vector<DeviceRecord*> selected() = 0;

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
    // with `ticks` the tick worker is parked too. resume() undoes everything pause() did.
    virtual void pause(bool ticks) = 0;
    // Lets replies in again before the command ends (the network settings command does this just
    // before it sends, so the device's first replies under its new identity are caught).
    virtual void resume_receiving() = 0;
    virtual void resume() = 0;
};

// A host over a DiscoveryService: the records are the caller's choice (pointers into the
// service's table), markers go to an optional callback.
class DiscoveryCommandHost : public UdpCommandHost {
public:
    explicit DiscoveryCommandHost(DiscoveryService& service) : service_(service) {}

    void select(DeviceRecord* first, std::vector<DeviceRecord*> selected) {
        first_ = first;
        selected_ = std::move(selected);
    }
    std::function<void(DeviceRecord&, std::string_view, bool)> on_marker;

    DeviceRecord* first() override { return first_; }
    std::vector<DeviceRecord*> selected() override { return selected_; }
    bool has_endpoint() override;
    bool send(const ManagementPacket& packet) override;
    std::uint32_t now() override;
    Ipv4 requester() override;
    void set_marker(DeviceRecord& record, std::string_view marker, bool on) override {
        if (on_marker) on_marker(record, marker, on);
    }
    void pause(bool ticks) override;
    void resume_receiving() override;
    void resume() override;

protected:
    DiscoveryService& service_;

private:
    DeviceRecord* first_ = nullptr;
    std::vector<DeviceRecord*> selected_;
    bool ticks_paused_ = false;
};

} // namespace nw
