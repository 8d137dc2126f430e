// The user's own settings: named integers and texts in named sections, kept in one INI file per
// user (on Windows the original kept them in the per-user registry under the same maker and
// profile names).
//
// The file is read once, when the store is made; every write goes to disk at once by replacing
// the file atomically, so settings written before a normal exit (or a crash) are never lost. A
// Batch groups many writes into one replacement of the file.
//
// Integers are 32-bit signed and stored as decimal text ("-1", "-16668480"); a stored text that
// is not a number reads the way GetPrivateProfileInt reads it. Texts read back exactly as
// written, blanks at the ends included; a text holding a line break or NUL cannot be stored.
//
// The file may hold the remembered login password: it is written for its owner only (0600), and
// the folders the store creates for it are 0700.
//
// A file that exists but cannot be read (unreadable, binary, oversized) reads as all defaults,
// and the store never writes over it: every write then fails with the reason, which last_error()
// keeps for the caller to show.
//
// Not thread-safe: the program reads and writes its settings from the window thread only.
#pragma once

#include "platform/ini_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace nw {

// The user's home folder: $HOME, else the user database's; empty when neither knows one.
std::filesystem::path home_directory();
// The program's folder for the user's data files: $XDG_DATA_HOME/nodeweave when that is an
// absolute path, else ~/.local/share/nodeweave; empty without a home folder.
std::filesystem::path user_data_directory();

class ProfileStore {
  public:
    // The store at default_path().
    ProfileStore();
    // The store in `path` (tests, or a program told where to keep its settings).
    explicit ProfileStore(std::filesystem::path path);
    // Writes what a batch still holds.
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // $XDG_CONFIG_HOME/Corvane/Nodeweave Utility V5.20.ini, where XDG_CONFIG_HOME counts only
    // when it is an absolute path; otherwise under $HOME/.config (the home directory from the
    // user database when HOME is unset). Empty when no home directory is known.
    static std::filesystem::path default_path();

    std::int32_t get_int(std::string_view section, std::string_view key, std::int32_t fallback) const;
    std::string get_string(std::string_view section, std::string_view key, std::string_view fallback) const;

    // Each creates the file (and its directories) when missing. Outside a batch a failure leaves
    // both the file and the store as they were, so reads keep agreeing with the file; inside a
    // batch only invalid names or texts fail here, and the file is written when the batch ends.
    // Like the framework calls they stand for, callers may ignore the result: last_error()
    // keeps the reason of a failure.
    IniStatus write_int(std::string_view section, std::string_view key, std::int32_t value);
    IniStatus write_string(std::string_view section, std::string_view key, std::string_view text);
    // Succeeds without touching the file when the key is not there.
    IniStatus delete_key(std::string_view section, std::string_view key);

    // Writes pending batched changes now; success when there is nothing to write. After a
    // failure the changes stay pending and the next flush tries again.
    IniStatus flush();

    const std::filesystem::path& path() const { return path_; }
    // The reason of the latest failed write or load; empty when there was none.
    const std::string& last_error() const { return last_error_; }
    // Called with the reason of every failed write, so a front end can tell the user that the
    // settings are not being kept.
    void on_failure(std::function<void(const std::string& reason)> callback) { on_failure_ = std::move(callback); }

    // While a Batch lives, writes change the store in memory only; the last Batch to end writes
    // the file once (its failure shows in last_error()). Batches may nest.
    class Batch {
      public:
        explicit Batch(ProfileStore& store) : store_(store) { ++store_.batch_depth_; }
        ~Batch() {
            if (--store_.batch_depth_ == 0) (void)store_.flush();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

      private:
        ProfileStore& store_;
    };

  private:
    IniStatus change(std::string_view section, std::string_view key, std::string_view value);
    IniStatus commit(IniDocument& next);
    IniStatus note(IniStatus status);

    std::filesystem::path path_;
    IniDocument doc_;
    std::string load_error_; // why the file could not be read; writes are refused while set
    std::string last_error_;
    std::function<void(const std::string&)> on_failure_;
    int batch_depth_ = 0;
    bool dirty_ = false;
};

} // namespace nw
