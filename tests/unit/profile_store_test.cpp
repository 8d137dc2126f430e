// The per-user settings store: values survive into the next run exactly, writes keep the rest
// of the file, batches write once, and the file is found where the XDG rules put it.
#include "platform/profile_store.h"

#include "named_pipe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace nw {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class ProfileStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::path(::testing::TempDir()) / "profile_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        path_ = dir_ / "Corvane" / "Nodeweave Utility V5.20.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void put(const fs::path& p, std::string_view bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    fs::path dir_;
    fs::path path_;
};

TEST_F(ProfileStoreTest, ValuesComeBackExactlyInTheNextRun) {
    const std::int32_t ints[] = {0, 1, -1, -16668480, INT_MAX, INT_MIN};
    const char* texts[] = {"",           "192.168.1.255", "10.0.0.1~10.0.0.9", " padded ",
                           "\"quoted\"", "a=b;c",         "C:\\x y\\"};
    {
        ProfileStore store(path_);
        EXPECT_FALSE(fs::exists(path_)); // nothing is created before the first write
        for (std::size_t i = 0; i < std::size(ints); ++i)
            ASSERT_TRUE(store.write_int("SEARCHBYIPDLG", "INT_" + std::to_string(i), ints[i]));
        for (std::size_t i = 0; i < std::size(texts); ++i)
            ASSERT_TRUE(store.write_string("SEARCHBYIPDLG", "TEXT_" + std::to_string(i), texts[i]));
        EXPECT_TRUE(fs::exists(path_)); // created with its folder on the first write
    }
    const ProfileStore again(path_);
    EXPECT_TRUE(again.last_error().empty()) << again.last_error();
    for (std::size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(again.get_int("searchbyipdlg", "int_" + std::to_string(i), 12345), ints[i]);
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(again.get_string("SEARCHBYIPDLG", "TEXT_" + std::to_string(i), "dflt"), texts[i]);
    EXPECT_NE(get(path_).find("INT_3=-16668480\n"), std::string::npos); // decimal text
    EXPECT_EQ(again.get_int("Settings", "SEARCHTYPE", 1), 1);
    EXPECT_EQ(again.get_string("SEARCHBYMAC", "TO", "FF:FF:FF:FF:FF:FF"), "FF:FF:FF:FF:FF:FF");
}

TEST_F(ProfileStoreTest, WritesReplaceInPlaceAndKeepHandEdits) {
    put(path_, "# kept\n[Settings]\nSEARCHTYPE=2\nSORTTYPE=4\n\n[Options]\nSHOWTIPS=0\n");
    ProfileStore store(path_);
    EXPECT_EQ(store.get_int("Settings", "SEARCHTYPE", 1), 2);
    ASSERT_TRUE(store.write_int("Settings", "SEARCHTYPE", 3));
    ASSERT_TRUE(store.write_string("Options", "NICBINDIP", ""));
    ASSERT_TRUE(store.delete_key("Settings", "SORTTYPE"));
    ASSERT_TRUE(store.delete_key("Settings", "SORTTYPE")); // nothing left to delete is no error
    EXPECT_EQ(get(path_), "# kept\n[Settings]\nSEARCHTYPE=3\n\n[Options]\nSHOWTIPS=0\nNICBINDIP=\n");
    EXPECT_EQ(store.get_int("Settings", "SORTTYPE", 4), 4);
}

TEST_F(ProfileStoreTest, ABatchWritesTheFileOnceWhenItEnds) {
    ProfileStore store(path_);
    {
        ProfileStore::Batch outer(store);
        ASSERT_TRUE(store.write_int("SEARCHBYMAC", "MACCOUNTS", 2));
        {
            ProfileStore::Batch inner(store);
            ASSERT_TRUE(store.write_string("SEARCHBYMAC", "SEARCHMACADDRESS_1", "02:60:E9:00:00:01"));
        }
        ASSERT_TRUE(store.write_string("SEARCHBYMAC", "SEARCHMACADDRESS_2", "02:60:E9:00:00:02"));
        ASSERT_TRUE(store.delete_key("SEARCHBYMAC", "SEARCHMACADDRESS_3"));
        EXPECT_FALSE(fs::exists(path_));                            // not even the inner batch's end wrote
        EXPECT_EQ(store.get_int("SEARCHBYMAC", "MACCOUNTS", 0), 2); // reads see the pending values
    }
    EXPECT_EQ(get(path_), "[SEARCHBYMAC]\nMACCOUNTS=2\nSEARCHMACADDRESS_1=02:60:E9:00:00:01\n"
                          "SEARCHMACADDRESS_2=02:60:E9:00:00:02\n");
}

TEST_F(ProfileStoreTest, PendingWritesAreSavedWhenTheStoreGoesAway) {
    {
        ProfileStore store(path_);
        // A batch that never ends (made in place and never destroyed).
        alignas(ProfileStore::Batch) unsigned char room[sizeof(ProfileStore::Batch)];
        new (room) ProfileStore::Batch(store);
        ASSERT_TRUE(store.write_int("Linkora", "OPERATIONAREA", 3));
        EXPECT_FALSE(fs::exists(path_));
    }
    EXPECT_EQ(ProfileStore(path_).get_int("Linkora", "OPERATIONAREA", 2), 3);
}

TEST_F(ProfileStoreTest, AnUnusableFileIsNeitherTrustedNorOverwritten) {
    const std::string binary("[Settings]\nSEARCHTYPE=2\n\0\0\0", 27);
    put(path_, binary);
    ProfileStore store(path_);
    EXPECT_FALSE(store.last_error().empty());
    EXPECT_EQ(store.get_int("Settings", "SEARCHTYPE", 1), 1);
    const IniStatus s = store.write_int("Settings", "SEARCHTYPE", 3);
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("NUL"), std::string::npos) << s.error;
    EXPECT_EQ(get(path_), binary);
}

// A named pipe at the profile path once kept the desktop program from ever showing its window.
TEST_F(ProfileStoreTest, ANamedPipeInPlaceOfTheFileIsReportedNotWaitedOn) {
    fs::create_directories(path_.parent_path());
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    std::string error;
    IniStatus write;
    ASSERT_TRUE(testing::returns_promptly(path_, [&] {
        ProfileStore store(path_);
        error = store.last_error();
        write = store.write_int("Settings", "SEARCHTYPE", 3);
    }));
    EXPECT_NE(error.find(path_.filename().string()), std::string::npos) << error;
    EXPECT_NE(error.find("named pipe"), std::string::npos) << error;
    EXPECT_FALSE(write);
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// The profile may hold the remembered login password: nobody but its owner may read it, however
// permissive the umask, and a replaced file never goes back to wider access.
TEST_F(ProfileStoreTest, TheFileAndItsNewFoldersAreForTheOwnerOnly) {
    const mode_t old_umask = ::umask(0);
    struct Case {
        const char* what;
        fs::path path;
        mode_t existing; // 0: no file before
    } cases[] = {
        {"new file and folders", dir_ / "xdg" / "Corvane" / "settings.ini", 0},
        {"file left 0644 by an earlier version", dir_ / "old" / "settings.ini", 0644},
        {"file already 0600", dir_ / "kept" / "settings.ini", 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.existing) {
            put(c.path, "[Settings]\nSEARCHTYPE=1\n");
            ASSERT_EQ(::chmod(c.path.c_str(), c.existing), 0);
        }
        ProfileStore store(c.path);
        ASSERT_TRUE(store.write_string("Login", "Password", "secret"));
        EXPECT_EQ(mode_of(c.path), 0600u);
        ASSERT_TRUE(store.write_int("Settings", "SEARCHTYPE", 2)); // replaced again
        EXPECT_EQ(mode_of(c.path), 0600u);
    }
    ::umask(old_umask);
    // Folders the store made are 0700; one that was there is left alone.
    EXPECT_EQ(mode_of(dir_ / "xdg"), 0700u);
    EXPECT_EQ(mode_of(dir_ / "xdg" / "Corvane"), 0700u);
    EXPECT_NE(mode_of(dir_ / "old"), 0700u);
}

TEST_F(ProfileStoreTest, AFailedWriteChangesNeitherFileNorStore) {
    ProfileStore store(path_);
    ASSERT_TRUE(store.write_string("EXPORTDEVICESETTINGSDLG", "FULLPATH", "/home/a"));
    const std::string before = get(path_);
    // A text with a line break could forge other keys.
    EXPECT_FALSE(store.write_string("EXPORTDEVICESETTINGSDLG", "FULLPATH", "/x\n[Settings]\nSEARCHTYPE=3"));
    EXPECT_EQ(get(path_), before);
    EXPECT_EQ(store.get_string("EXPORTDEVICESETTINGSDLG", "FULLPATH", ""), "/home/a");
    EXPECT_FALSE(store.last_error().empty());

    // The folder cannot be made: a file stands where it should be.
    const fs::path blocked = dir_ / "blocker" / "settings.ini";
    put(dir_ / "blocker", "");
    ProfileStore other(blocked);
    EXPECT_FALSE(other.write_int("Settings", "SORTTYPE", 5));
    EXPECT_EQ(other.get_int("Settings", "SORTTYPE", 4), 4);
}

TEST_F(ProfileStoreTest, DefaultPathFollowsTheXdgRules) {
    const std::string home = (dir_ / "home").string();
    const std::string xdg = (dir_ / "xdg").string();
    const fs::path tail = fs::path("Corvane") / "Nodeweave Utility V5.20.ini";
    struct Case {
        const char* xdg_config_home; // nullptr: unset
        fs::path expected;
    } cases[] = {
        {xdg.c_str(), fs::path(xdg) / tail},
        {nullptr, fs::path(home) / ".config" / tail},
        {"", fs::path(home) / ".config" / tail},
        {"relative/dir", fs::path(home) / ".config" / tail}, // only absolute paths count
    };
    const ScopedEnv home_env("HOME", home.c_str());
    for (const Case& c : cases) {
        const ScopedEnv xdg_env("XDG_CONFIG_HOME", c.xdg_config_home);
        EXPECT_EQ(ProfileStore::default_path(), c.expected)
            << (c.xdg_config_home ? c.xdg_config_home : "(unset)");
    }

    // The default store writes there, making the folders.
    const ScopedEnv xdg_env("XDG_CONFIG_HOME", xdg.c_str());
    {
        ProfileStore store;
        EXPECT_EQ(store.path(), fs::path(xdg) / tail);
        ASSERT_TRUE(store.write_int("SEARCHBYBROADCAST", "BROADCASTADDRESS", -16668480));
    }
    EXPECT_EQ(get(fs::path(xdg) / tail), "[SEARCHBYBROADCAST]\nBROADCASTADDRESS=-16668480\n");
}

} // namespace
} // namespace nw
