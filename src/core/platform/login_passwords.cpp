/*
 * Stores and recalls device login passwords by IP address, in the desktop keyring through
 * libsecret when allowed, otherwise as kSection entries of a ProfileStore file. Storing prefers
 * the keyring and deletes any copy left in the file; when the keyring fails, the file is written
 * instead and that fallback is recorded so take_fallback_notice can report the file's path once.
 * Recalling asks the keyring first and reads the file when the keyring has no entry or cannot be
 * reached.
 */
#include "platform/login_passwords.h"

#include "platform/log.h"
#include "platform/profile_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace nw {

namespace {

const SecretSchema* schema() {
    // Built once on first use; entries are stored and looked up by the single string attribute
    // "ip".
    static const SecretSchema s = [] {
        SecretSchema made{};
        made.name = "net.nodeweave.Utility.LoginPassword";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"ip", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &s;
}

// Overwrites a password before its memory goes back.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

bool keyring_store(const std::string& ip, const std::string& password) {
    GError* error = nullptr;
    const std::string label = "Nodeweave Utility login password for " + ip;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   password.c_str(), nullptr, &error, "ip", ip.c_str(), nullptr);
    // An error counts as failure whatever the call returned, after its reason is logged.
    if (error) {
        log_line(LogCategory::config, "keyring: %s", error->message);
        g_error_free(error);
        return false;
    }
    return ok;
}

std::optional<std::string> keyring_lookup(const std::string& ip, bool* reachable) {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "ip", ip.c_str(), nullptr);
    // reachable tells a keyring that failed (false) from one that answered without an entry (true,
    // nothing returned).
    if (error) {
        log_line(LogCategory::config, "keyring: %s", error->message);
        g_error_free(error);
        *reachable = false;
        return std::nullopt;
    }
    *reachable = true;
    if (!found) return std::nullopt;
    std::string out(found);
    // The found text belongs to libsecret and is released with its own function once copied.
    secret_password_free(found);
    return out;
}

} // namespace

LoginPasswords::LoginPasswords(ProfileStore* profile, bool use_keyring)
    : profile_(profile), use_keyring_(use_keyring && std::getenv("NODEWEAVE_NO_KEYRING") == nullptr) {}

bool LoginPasswords::remember(const std::string& ip, const std::string& password) {
    if (use_keyring_ && keyring_store(ip, password)) {
        // A copy left in the file from a session without a keyring goes.
        if (profile_ && !profile_->get_string(kSection, ip, "").empty()) (void)profile_->delete_key(kSection, ip);
        return true;
    }
    if (!profile_) return false;
    // Set only when the keyring was meant to be used but failed; once true it stays true.
    fell_back_ = fell_back_ || use_keyring_;
    const bool written = static_cast<bool>(profile_->write_string(kSection, ip, password));
    // The profile is its owner's only; made so again in case it was created otherwise.
    if (written) ::chmod(profile_->path().c_str(), 0600);
    return written;
}

std::string LoginPasswords::recall(const std::string& ip) {
    if (use_keyring_) {
        bool reachable = false;
        if (auto found = keyring_lookup(ip, &reachable)) return std::move(*found);
    }
    if (!profile_) return {};
    std::string kept = profile_->get_string(kSection, ip, "");
    std::string out = kept;
    wipe(kept);
    return out;
}

std::optional<std::string> LoginPasswords::take_fallback_notice() {
    // Gives the path at most once per object, and nothing when no fallback happened.
    if (!fell_back_ || notice_taken_ || !profile_) return std::nullopt;
    notice_taken_ = true;
    return profile_->path().string();
}

} // namespace nw
