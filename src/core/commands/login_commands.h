// Login, logout and change password: the operator presents a device's password once, the
// workstation remembers it in the record ("+ " in the list) and every later configuration exchange
// sends it. Several devices are served from one thread by keeping all their channels open and
// visiting them in turn.
#pragma once

#include "commands/operator.h"
#include "config/config_types.h"
#include "config/tcp_channel.h"
#include "discovery/device_record.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

class ProfileStore;

// The devices a command acts on: the selected records in list order, and the first of them (the
// row that is focused and selected).
struct DeviceSelection {
    std::vector<DeviceRecord*> selected;
    DeviceRecord* first = nullptr;
};

struct SecurityContext {
    explicit SecurityContext(Operator& o) : op(o) {}
    Operator& op;
    ProfileStore* profile = nullptr; // "CurrentLoginPassword" of single-device logins
    int search_type = 1;             // SEARCHTYPE: the reachability gate depends on it
    ChannelTimings timings;
    ModelCatalog catalog;
    // Adds (true) or removes (false) a marker in the row of a record.
    std::function<void(DeviceRecord&, std::string_view marker, bool on)> set_marker;
    // The login was started right after the operator entered the device by hand.
    bool after_manual_add = false;
};

// The commands' enabling rules.
bool can_login(const DeviceSelection& s);
bool can_logout(const DeviceSelection& s);
bool can_change_password(const DeviceSelection& s);

void login(const DeviceSelection& s, SecurityContext& c);
void logout(const DeviceSelection& s, SecurityContext& c);
void change_password(const DeviceSelection& s, SecurityContext& c);

// "model" and the four address bytes, the arguments of the device-naming texts.
std::vector<std::string> device_text_args(const DeviceRecord& r);

// The texts the operator sees.
namespace security_text {
inline constexpr const char* not_supported = "This device  ( %s,  IP:%d.%d.%d.%d) does not support login process. ";
inline constexpr const char* login_ok =
    "Login to the device ( %s,  IP:%d.%d.%d.%d) successfully! Now you can config the settings of COMs!";
inline constexpr const char* login_failed = "Could not login to the device (%s,  IP:%d.%d.%d.%d)!\nPlease try it later.";
inline constexpr const char* login_unreachable =
    "Could not login to the device (%s,  IP:%d.%d.%d.%d)!\nEither the device does not support Login service; or "
    "please use 'ping' command to confirm the device can be reached first.";
inline constexpr const char* other_subnet =
    "The device's IP and PC's IP are in different sub-network. It will take time to wait timeout if the device "
    "can not be accessed by the gateway(router).";
inline constexpr const char* logged_out = "Logout from the device (%s, IP:%d.%d.%d.%d) .";
inline constexpr const char* password_changed =
    "The device (%s, %d.%d.%d.%d) password has been changed.\nPlease use the new password to login from now on.";
inline constexpr const char* password_not_changed =
    "The device (%s, %d.%d.%d.%d) can not change the password for you. \nPlease try it later.";
inline constexpr const char* not_logged_in =
    "You haven't login to the device (%s, %d.%d.%d.%d). \nPlease login to the device first.";
} // namespace security_text

} // namespace nw
