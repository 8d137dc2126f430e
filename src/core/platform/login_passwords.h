// The last password each device accepted at a login, kept for the commands that log in again on
// their own (the virtual COM apply). In the desktop keyring through the secret service when one
// answers; otherwise in the profile file, which is then readable by its owner only, and the user
// is told once that the keyring was not available.
#pragma once

#include <optional>
#include <string>

namespace nw {

class ProfileStore;

class LoginPasswords {
public:
    // `profile`: the fallback (section "CurrentLoginPassword", key the dotted address); may be
    // null. `use_keyring` false keeps everything in the profile (tests, and NODEWEAVE_NO_KEYRING).
    explicit LoginPasswords(ProfileStore* profile, bool use_keyring = true);

    // False when neither the keyring nor the profile took it.
    bool remember(const std::string& ip, const std::string& password);
    // Empty when nothing is kept for the address.
    std::string recall(const std::string& ip);

    // The first time the profile had to stand in for the keyring, the text that says so (once).
    std::optional<std::string> take_fallback_notice();

    static constexpr const char* kSection = "CurrentLoginPassword";
    static constexpr const char* kFallbackNotice =
        "No keyring answered, so the login password is kept in your settings file (readable by you only): %s";

private:
    ProfileStore* profile_;
    bool use_keyring_;
    bool fell_back_ = false;
    bool notice_taken_ = false;
};

} // namespace nw
