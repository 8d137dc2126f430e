/*
 * Keeps the settings as an IniDocument that the constructor loads once and flush() writes out
 * whole through ini::save with owner-only access. Writes go through change() and delete_key().
 * Outside a batch they edit a copy that commit() swaps in and flushes, swapping back on failure so
 * doc_ keeps matching the file; inside a batch they edit doc_ and leave dirty_ set for the closing
 * flush. note() keeps every failure in last_error_ and passes it to the on_failure_ callback, and
 * a load error refuses all writes.
 */
#include "platform/profile_store.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace nw {
namespace {

constexpr const char* kMakerFolder = "Corvane";
constexpr const char* kProfileFile = "Nodeweave Utility V5.20.ini";

// Creates `dir` and the missing folders above it, each for its owner only (the profile may hold
// the remembered login password). Folders that exist are left as they are.
std::error_code create_private_directories(const std::filesystem::path& dir, int depth = 0) {
    std::error_code ec;
    // An empty path or an existing directory is success; otherwise the parents are made first, so
    // missing levels are created from the top down, each with mode 0700 as filtered by the umask.
    if (dir.empty() || std::filesystem::is_directory(dir, ec)) return {};
    if (depth > 64) return std::make_error_code(std::errc::filename_too_long);
    // The comparison stops the climb at the root, whose parent path is itself.
    if (dir.has_parent_path() && dir.parent_path() != dir)
        if (const auto up = create_private_directories(dir.parent_path(), depth + 1)) return up;
    // EEXIST is accepted because the folder may appear between the check and mkdir; the recheck
    // then turns a file of that name into not_a_directory.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    if (!std::filesystem::is_directory(dir, ec)) return std::make_error_code(std::errc::not_a_directory);
    return {};
}

} // namespace

std::filesystem::path home_directory() {
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 when there is no fixed limit, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

std::filesystem::path user_data_directory() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
        return std::filesystem::path(xdg) / "nodeweave";
    const std::filesystem::path home = home_directory();
    return home.empty() ? home : home / ".local" / "share" / "nodeweave";
}

std::filesystem::path ProfileStore::default_path() {
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME");
        xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const std::filesystem::path home = home_directory();
        if (home.empty()) return {};
        base = home / ".config";
    }
    return base / kMakerFolder / kProfileFile;
}

ProfileStore::ProfileStore() : ProfileStore(default_path()) {}

ProfileStore::ProfileStore(std::filesystem::path path) : path_(std::move(path)) {
    if (path_.empty()) {
        load_error_ = "no home directory is known, so the settings cannot be kept";
        last_error_ = load_error_;
        return;
    }
    // A file that fails to load leaves an empty document, so every read returns its fallback.
    if (IniStatus s = ini::load(path_, doc_); !s) {
        doc_ = IniDocument();
        load_error_ = "settings file not used: " + s.error;
        last_error_ = load_error_;
    }
}

ProfileStore::~ProfileStore() {
    on_failure_ = nullptr; // whoever listened may be gone by now
    (void)flush();
}

std::int32_t ProfileStore::get_int(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const {
    return doc_.get_int(section, key, fallback);
}

std::string ProfileStore::get_string(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
    return doc_.get_string(section, key, fallback);
}

IniStatus ProfileStore::write_int(std::string_view section, std::string_view key, std::int32_t value) {
    return change(section, key, std::to_string(value));
}

IniStatus ProfileStore::write_string(std::string_view section, std::string_view key, std::string_view text) {
    return change(section, key, quote_for_exact_read(text));
}

IniStatus ProfileStore::note(IniStatus status) {
    // A success leaves last_error_ alone, so it keeps the latest failure.
    if (status) return status;
    last_error_ = status.error;
    if (on_failure_) on_failure_(last_error_);
    return status;
}

// Writes `next` as the new content; on failure the store keeps its previous content.
IniStatus ProfileStore::commit(IniDocument& next) {
    // doc_ takes the new content and dirty_ is forced true so flush() writes; on failure both swap
    // back, and any changes a batch left pending stay pending.
    const bool was_dirty = dirty_;
    std::swap(doc_, next);
    dirty_ = true;
    IniStatus s = flush();
    if (!s) {
        std::swap(doc_, next);
        dirty_ = was_dirty;
    }
    return s;
}

IniStatus ProfileStore::change(std::string_view section, std::string_view key, std::string_view value) {
    if (!load_error_.empty()) return note(IniStatus::failure(load_error_));
    if (batch_depth_ > 0) {
        // Only a successful set marks the store dirty, so a refused name or text causes no later
        // write.
        IniStatus s = doc_.set(section, key, value);
        if (s) dirty_ = true;
        return note(std::move(s));
    }
    IniDocument next = doc_;
    if (IniStatus s = next.set(section, key, value); !s) return note(std::move(s));
    return commit(next);
}

IniStatus ProfileStore::delete_key(std::string_view section, std::string_view key) {
    if (!load_error_.empty()) return note(IniStatus::failure(load_error_));
    IniDocument next = doc_;
    // A missing key returns success without a write and without touching last_error_.
    if (!next.remove_key(section, key)) return IniStatus::success();
    if (batch_depth_ > 0) {
        doc_ = std::move(next);
        dirty_ = true;
        return IniStatus::success();
    }
    return commit(next);
}

IniStatus ProfileStore::flush() {
    if (!dirty_) return IniStatus::success();
    // A path that is just a file name has no parent and needs no folder.
    if (path_.has_parent_path()) {
        if (const std::error_code ec = create_private_directories(path_.parent_path()))
            return note(IniStatus::failure("\"" + path_.parent_path().string() +
                                           "\": cannot create the settings folder: " + ec.message()));
    }
    IniStatus s = ini::save(path_, doc_, ini::IniAccess::owner_only);
    // dirty_ stays set on failure, so the next flush writes the same content again.
    if (s) dirty_ = false;
    return note(std::move(s));
}

} // namespace nw
