// A workstation for commands that talk TCP only: markers go to a callback, pauses are counted,
// nothing is sent. And the security commands as tests call them, with the selection first.
#pragma once

#include "commands/command_context.h"
#include "commands/login_commands.h"

#include <functional>

namespace nw {

namespace testing {

class MarkerWorkstation : public Workstation {
public:
    std::function<void(DeviceRecord&, std::string_view marker, bool on)> on_marker;
    int depth = 0;

    bool has_endpoint() override { return false; }
    bool send(const ManagementPacket&) override { return false; }
    std::uint32_t now() override { return 0; }
    Ipv4 requester() override { return 0; }
    void set_marker(DeviceRecord& r, std::string_view m, bool on) override {
        if (on_marker) on_marker(r, m, on);
    }
    void pause(bool) override { ++depth; }
    void resume() override { --depth; }
    void resume_receiving() override {}
};

} // namespace testing

inline Report login(const DeviceSelection& s, CommandContext& c) {
    c.selection = s;
    return login(c);
}
inline Report logout(const DeviceSelection& s, CommandContext& c) {
    c.selection = s;
    return logout(c);
}
inline Report change_password(const DeviceSelection& s, CommandContext& c) {
    c.selection = s;
    return change_password(c);
}

} // namespace nw
