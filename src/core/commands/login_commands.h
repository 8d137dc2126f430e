// Login, logout and change password: the operator presents a device's password once, the
// workstation remembers it in the record ("+ " in the list) and every later configuration exchange
// sends it. Several devices are served from one thread by keeping all their channels open and
// visiting them in turn.
#pragma once

#include "commands/command_context.h"

#include <cstddef>
#include <optional>
#include <string>

namespace nw {

// A user name or password given for a login must be shorter than this many bytes: the login
// record's fields hold it with its terminator.
inline constexpr std::size_t kLoginTextLimit = 20;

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
inline constexpr const char* user_name_invalid = "The user name for %s ( %d.%d.%d.%d ) is invalid!";
inline constexpr const char* password_too_long = "The characters of password is too long!";
inline constexpr const char* new_password_too_long = "The characters of new password is too long!";
inline constexpr const char* passwords_differ = "Your new password entries did not match, \nplease retype them.";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {not_supported, login_ok, login_failed, login_unreachable, other_subnet, logged_out, password_changed, password_not_changed, not_logged_in, user_name_invalid, password_too_long, new_password_too_long, passwords_differ};
} // namespace security_text

// What a connect that retried tells the operator when no connection came of it.
namespace channel_text {
inline constexpr const char* connect_failed = "Connect Failed by %s";
inline constexpr const char* setsockopt_failed = "Setsockopt error, error code: %d";
inline constexpr const char* retries_exhausted = "Connect failed after retry SO_RCVTIMEO from 1 sec to 8 sec";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {connect_failed, setsockopt_failed, retries_exhausted};
} // namespace channel_text
std::optional<OperatorText> connect_failure_text(const ConnectFailure& failure);

struct LoginAnswer {
    std::string user_name;
    std::string password;
    bool apply_to_all = false;
};
// The login dialog (CLoginDlg): its Login form for logging in, its Authorize form for the UDP
// operations that need the device's user name and password.
struct LoginPrompt {
    using Answer = LoginAnswer;
    static constexpr const char* kTitle = "Login";
    std::string model;
    std::string ip;         // dotted
    std::string user_name;  // shown, not editable
    int selected_count = 1; // "Apply for all selected devices" is disabled when 1
    bool authorize = false; // the Authorize form
    // User name and password shorter than kLoginTextLimit bytes, counted as they are sent.
    std::optional<OperatorText> check(const LoginAnswer& answer) const;
};

// The logout dialog (CLogoutDlg): its answer is whether to apply to all selected devices.
struct LogoutPrompt {
    using Answer = bool;
    static constexpr const char* kTitle = "Logout";
    std::string model;
    std::string ip;
    int selected_count = 1;
};

struct PasswordAnswer {
    bool old_is_login_password = false; // the Old Password field was left at its eight blanks
    std::string old_password;           // else the text typed, trimmed of tabs, blanks and asterisks
    std::string new_password;
    bool apply_to_all = false;
};
// The change password dialog (CPasswordDlg).
struct PasswordPrompt {
    using Answer = PasswordAnswer;
    static constexpr const char* kTitle = "Change Password";
    std::string model;
    std::string ip;
    int selected_count = 1;
    // 8 for the Lu family; else what a login can present again.
    std::size_t max_new_length = kLoginTextLimit - 1;
    // The new password within max_new_length bytes, a typed old one within a login's limit.
    std::optional<OperatorText> check(const PasswordAnswer& answer) const;
};

// The commands' enabling rules.
bool can_login(const DeviceSelection& s);
bool can_logout(const DeviceSelection& s);
bool can_change_password(const DeviceSelection& s);

// Each shows its results to the operator and reports per device: done (logged in, logged out,
// password changed), not_supported, unreachable (no connection, or no answer), refused, skipped
// (change password: not logged in).
Report login(CommandContext& c);
Report logout(CommandContext& c);
Report change_password(CommandContext& c);

} // namespace nw
