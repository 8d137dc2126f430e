// INI files with the semantics of the Windows private-profile functions, which the program's
// files were written with (settings files, the virtual COM list, the model capability file) and
// which their readers rely on.
//
// Reading:
//   - "[Name]" starts a section: the name is the text between the first "[" and the first "]"
//     (to the end of the line when there is no "]"), blanks around it removed.
//   - "key=value" is a key line: only the first "=" splits, so values may contain "="; blanks
//     around the key and the value are removed. A value enclosed in a matching pair of double or
//     single quotes loses that pair.
//   - Every other line (blank, comment starting with ";", text without "=", key lines before the
//     first section) is kept verbatim but is not a key.
//   - Section and key names match without regard to ASCII case.
//   - The first occurrence wins: sections of the same name are searched in file order and the
//     first matching key line is the value.
//   - A missing file, section or key gives the caller's default.
//
// Writing one key replaces the value of the line that a read returns, in place, keeping every
// other byte of the file: comments, blank lines, order, spelling of names and the line endings.
// A new key goes after the last key line of its section, a new section at the end of the file,
// and a missing file is created. New lines take the file's line ending (the ending of its first
// line; the platform's own for a new file). Files are written through a temporary file in the
// same directory that then replaces the original, so an interrupted write leaves either the old
// or the new file, never a mixture.
//
// Files are treated as bytes (the program's files are ASCII/ANSI): names fold case in ASCII only,
// and truncation counts bytes. A UTF-8 byte order mark is kept. Files larger than
// kMaxIniFileSize, or holding a NUL byte (binary data, UTF-16), are refused with an error rather
// than parsed, and are never overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nw {

// The program's INI files are a few kilobytes; the cap bounds the memory a damaged or foreign
// file can make the parser take (every line costs a few dozen bytes however short it is).
inline constexpr std::size_t kMaxIniFileSize = std::size_t{4} << 20;

// The outcome of a fallible INI operation: an empty error means success.
struct IniStatus {
    std::string error;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static IniStatus success() { return {}; }
    static IniStatus failure(std::string why) { return IniStatus{std::move(why)}; }
};

// GetPrivateProfileInt's conversion of a stored value: blanks around it ignored, an optional
// sign, then the leading decimal digits ("12abc" is 12, "abc" and "-" are 0). Empty text gives
// `fallback`. Digits beyond 32 bits wrap modulo 2^32 as the Windows reader's do
// ("4294967295" is -1).
std::int32_t parse_profile_int(std::string_view text, std::int32_t fallback);

// The value to write so that a read returns exactly `value`: a value with blanks at either end,
// or one that is itself enclosed in matching quotes, gets a pair of double quotes around it
// (which the reader removes); any other value is returned unchanged.
std::string quote_for_exact_read(std::string_view value);

// An INI file in memory: parse once, read and write many keys, serialize once. Serializing a
// document that was not changed gives back exactly the parsed bytes.
class IniDocument {
  public:
    // An empty document whose new lines end with the platform's line ending.
    IniDocument();

    // Fails (with a reason in `error`) for text longer than kMaxIniFileSize or holding a NUL.
    static std::optional<IniDocument> parse(std::string_view text, std::string* error = nullptr);

    // The value as a read returns it (trimmed, one pair of enclosing quotes removed), or nothing
    // when the section or key is absent.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string get_string(std::string_view section, std::string_view key, std::string_view fallback) const;
    // As if read into a char[buffer_size] that keeps its terminating zero: at most
    // buffer_size - 1 bytes of the value (or of the fallback); 0 gives empty text.
    std::string get_string(std::string_view section, std::string_view key, std::string_view fallback,
                           std::size_t buffer_size) const;
    // The default when the key is absent or its value is empty, else parse_profile_int.
    std::int32_t get_int(std::string_view section, std::string_view key, std::int32_t fallback) const;

    // Writes `value` verbatim (see quote_for_exact_read for values with blanks at the ends).
    // Refused, with the document unchanged: a section name that is empty or holds "]"; a key
    // name that is empty, holds "=" or starts with "[" or ";"; a CR, LF or NUL anywhere (it would
    // split the line and could forge other keys). Blanks around names are dropped.
    [[nodiscard]] IniStatus set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of that key in every section of that name (so a later read gives the
    // default); true when a line was removed. The section header stays.
    bool remove_key(std::string_view section, std::string_view key);
    // Removes every section of that name with all its lines; true when one was removed.
    bool remove_section(std::string_view section);

    bool has_section(std::string_view section) const;
    // Section names in file order, each name once (the first spelling).
    std::vector<std::string> sections() const;
    // Key names of the section in file order, each name once (the first spelling).
    std::vector<std::string> keys(std::string_view section) const;
    bool empty() const { return lines_.empty(); }

    std::string serialize() const;
    bool uses_crlf() const { return new_line_eol_ == Eol::crlf; }
    // The ending of lines added from now on; existing lines keep theirs.
    void set_crlf(bool crlf) { new_line_eol_ = crlf ? Eol::crlf : Eol::lf; }

  private:
    enum class Eol : std::uint8_t { none, lf, crlf };
    enum class Kind : std::uint8_t { other, section, key };
    struct Line {
        std::string text; // without its line ending
        Kind kind;
        Eol eol;
    };
    // A section: its header line and the lines up to the next header.
    struct Block {
        std::size_t header;
        std::size_t end; // one past its last line
    };

    const Line* find_line(std::string_view section, std::string_view key) const;
    // The blocks of a section (indexes into blocks_, in file order); none when it has none.
    const std::vector<std::size_t>* blocks_named(std::string_view section) const;
    void insert_line(std::size_t at, std::string text, Kind kind);
    void append_line(std::string text, Kind kind);
    void rebuild_blocks();
    void erase_lines(const std::vector<bool>& doomed);

    std::vector<Line> lines_;
    std::vector<Block> blocks_;
    // The blocks by their folded section name: a file of thousands of sections (a long virtual
    // COM list) is looked up without a walk over every section for each key.
    std::unordered_map<std::string, std::vector<std::size_t>> blocks_by_name_;
    Eol new_line_eol_;
    bool bom_ = false;
};

// Private-profile operations on a file path. Each reads the whole file; code that reads or
// writes many keys loads an IniDocument once instead.
namespace ini {

// A missing file gives an empty document and success; an unreadable, oversized or binary file,
// or anything but a regular file (a folder, a named pipe, a device), gives an error naming the
// file and the reason, at once: a named pipe is never waited on.
[[nodiscard]] IniStatus load(const std::filesystem::path& path, IniDocument& out);
// As load, but a missing file is an error too (for a file the program cannot do without, or was
// told to use).
[[nodiscard]] IniStatus load_existing(const std::filesystem::path& path, IniDocument& out);
// Who may read a saved file: `keep` leaves an existing file's permission bits as they were,
// `owner_only` makes the file 0600 whatever it was (for a file that may hold a password). A new
// file is 0600 either way, and so is the temporary file from its creation on.
enum class IniAccess { keep, owner_only };

// Replaces the file atomically (temporary file, flush to disk, rename); a symbolic link is
// followed so that the link stays. The directory must exist.
[[nodiscard]] IniStatus save(const std::filesystem::path& path, const IniDocument& doc,
                             IniAccess access = IniAccess::keep);

// The reading and the atomic replacement behind load() and save(), for the other small text files
// the programs keep: at most kMaxIniFileSize bytes, anything but a regular file refused at once;
// `missing` tells a file that does not exist (success, empty text) from one that was read.
[[nodiscard]] IniStatus read_small_file(const std::filesystem::path& path, std::string& out, bool& missing);
[[nodiscard]] IniStatus replace_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                IniAccess access = IniAccess::keep);

// Reads with the default when the file, section or key is missing or the file cannot be read.
std::string read_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                        std::string_view fallback);
// With a buffer size, truncating as IniDocument::get_string does.
std::string read_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                        std::string_view fallback, std::size_t buffer_size);
std::int32_t read_int(const std::filesystem::path& path, std::string_view section, std::string_view key,
                      std::int32_t fallback);

// Writes one key, creating the file, section or key as needed. A file that cannot be loaded is
// left untouched and the error returned.
[[nodiscard]] IniStatus write_string(const std::filesystem::path& path, std::string_view section,
                                     std::string_view key, std::string_view value);
// Succeed without touching the file when there is nothing to delete (also for a missing file).
[[nodiscard]] IniStatus delete_key(const std::filesystem::path& path, std::string_view section,
                                   std::string_view key);
[[nodiscard]] IniStatus delete_section(const std::filesystem::path& path, std::string_view section);

} // namespace ini
} // namespace nw
