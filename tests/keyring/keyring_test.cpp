// The remembered login passwords: in the desktop keyring when a secret service answers (run by
// with_keyring.sh inside a private D-Bus session with a real gnome-keyring-daemon), else in the
// profile file, readable by its owner only, with the user told once.
#include "platform/login_passwords.h"
#include "platform/profile_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace nw {
namespace {

class Passwords : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("nw-keyring-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        profile_ = std::make_unique<ProfileStore>(dir_ / "profile.ini");
    }
    void TearDown() override {
        profile_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::unique_ptr<ProfileStore> profile_;
};

using Keyring = Passwords;
using NoKeyring = Passwords;

TEST_F(Keyring, PasswordsGoToTheKeyringAndNotIntoTheFile) {
    // A copy a session without a keyring left in the file goes once the keyring has the password.
    ASSERT_TRUE(profile_->write_string(LoginPasswords::kSection, "198.18.1.10", "old"));
    LoginPasswords passwords(profile_.get());
    ASSERT_TRUE(passwords.remember("198.18.1.10", "s3cret pass"));
    EXPECT_EQ(passwords.take_fallback_notice(), std::nullopt);
    EXPECT_EQ(profile_->get_string(LoginPasswords::kSection, "198.18.1.10", "none"), "none");
    EXPECT_EQ(passwords.recall("198.18.1.10"), "s3cret pass");
    // Another session finds it; another device has none.
    LoginPasswords later(profile_.get());
    EXPECT_EQ(later.recall("198.18.1.10"), "s3cret pass");
    EXPECT_EQ(later.recall("198.18.1.11"), "");
    ASSERT_TRUE(later.remember("198.18.1.10", "newer"));
    EXPECT_EQ(passwords.recall("198.18.1.10"), "newer");
}

TEST_F(NoKeyring, PasswordsFallBackToAPrivateFileAndTheUserIsToldOnce) {
    LoginPasswords passwords(profile_.get());
    ASSERT_TRUE(passwords.remember("198.18.1.10", "s3cret"));
    EXPECT_EQ(passwords.take_fallback_notice(), (dir_ / "profile.ini").string());
    ASSERT_TRUE(passwords.remember("198.18.1.11", "other"));
    EXPECT_EQ(passwords.take_fallback_notice(), std::nullopt);
    EXPECT_EQ(passwords.recall("198.18.1.10"), "s3cret");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "profile.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Kept in the file on purpose (no keyring wanted): nothing to tell.
    LoginPasswords file_only(profile_.get(), false);
    ASSERT_TRUE(file_only.remember("198.18.1.12", "x"));
    EXPECT_EQ(file_only.take_fallback_notice(), std::nullopt);
}

} // namespace
} // namespace nw
