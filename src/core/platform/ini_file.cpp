/*
 * Keeps a settings file as a list of lines, edits it in place and writes it back with every
 * untouched byte as it was. parse stores each line's text without its ending, the ending itself,
 * and a kind: section header, key or other. rebuild_blocks then records each section as a header
 * index and an end index, with a map from the ASCII-lowercased name to that section's blocks in
 * file order. Lookups walk those blocks; set and insert_line patch the indexes as lines are added,
 * and the removals mark lines, compact them and rebuild the indexes. The ini functions do one
 * round trip per call: read_capped reads the file, parse builds the document, and save writes
 * serialize's bytes to a temporary file that replaces the original by rename.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nw {
namespace {

// '\n' is absent because parse has already split on it. A lone '\r' inside a line is trimmed like
// a space.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only ASCII letters are folded and no locale is consulted, so names that differ in the case of
// other letters count as different.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The form under which blocks_by_name_ files a section name.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = fold(c);
    return out;
}

// The name of a section header line.
std::string_view header_name(std::string_view line) {
    // Example: "  [ Net ]  ; lan" loses its blanks and "[", is cut at the first "]" to " Net ",
    // and trims to "Net". A header without "]" takes the rest of the line.
    line = trim(line);
    if (!line.empty()) line.remove_prefix(1); // the "["
    const std::size_t close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    return trim(line);
}

std::string_view key_name(std::string_view line) {
    // Everything before the first "=", trimmed: "  Port = 21" gives "Port". Since only lines
    // starting with ";" are comments, a name such as "#x" from "#x=1" is a key like any other.
    return trim(line.substr(0, line.find('=')));
}

// The stored value as the reader returns it.
std::string_view key_value(std::string_view line) {
    // Called only on key lines, which always hold "=". The value is trimmed and then loses one
    // pair of matching outer quotes: Name = "a" gives a, while 'x" keeps both of its quotes.
    std::string_view v = trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        v = v.substr(1, v.size() - 2);
    return v;
}

bool has_line_break_or_nul(std::string_view s) {
    // The length 3 puts the NUL into the set; a literal alone would end at it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// Behaves like a C buffer of buffer_size bytes with one byte kept for the terminator: buffer_size
// 4 turns "abcdef" into "abc", and 0 gives an empty string.
std::string truncate(std::string_view text, std::size_t buffer_size) {
    if (buffer_size == 0) return {};
    return std::string(text.substr(0, buffer_size - 1));
}

} // namespace

// Reads an optional sign, then digits up to the first non-digit, and ignores the rest: "12abc"
// gives 12. Only blank text yields the fallback; text without digits, such as "abc" or "-", yields
// 0.
std::int32_t parse_profile_int(std::string_view text, std::int32_t fallback) {
    text = trim(text);
    if (text.empty()) return fallback;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++i;
    }
    std::uint32_t value = 0; // unsigned, so that overflow wraps instead of being undefined
    // The value wraps modulo 2^32: "4294967297" becomes 1.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    // Negating in unsigned and casting back gives the two's-complement value: "-5" becomes
    // 0xFFFFFFFB, which reads back as -5.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

// Adds double quotes exactly when key_value would otherwise change the value on reading, by
// trimming blanks at its ends or stripping a matching quote pair. A value with a leading space
// gets quotes, which key_value strips after trimming, so the space comes back. A value already in
// quotes gets a second pair, and only that pair is removed. An empty value stays empty.
std::string quote_for_exact_read(std::string_view value) {
    if (value.empty()) return {};
    const bool blank_ends = is_blank(value.front()) || is_blank(value.back());
    const bool quoted =
        value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
    if (!blank_ends && !quoted) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------------------------
// IniDocument

IniDocument::IniDocument() {
#ifdef _WIN32
    // New lines end as the platform's text files do, until parse finds an ending in the file
    // itself.
    new_line_eol_ = Eol::crlf;
#else
    new_line_eol_ = Eol::lf;
#endif
}

std::optional<IniDocument> IniDocument::parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<IniDocument> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    // Both checks run before any line is built, so a refused text yields no document and error
    // says why.
    if (text.size() > kMaxIniFileSize)
        return fail("larger than " + std::to_string(kMaxIniFileSize >> 20) + " MiB, not a settings file");
    if (const std::size_t nul = text.find('\0'); nul != text.npos)
        return fail("binary data (a NUL byte at offset " + std::to_string(nul) +
                    "), not a text settings file");

    IniDocument doc;
    // A UTF-8 byte order mark is removed so it cannot become part of the first line, and
    // remembered so serialize writes it back.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        doc.bom_ = true;
        text.remove_prefix(3);
    }
    bool eol_seen = false;
    // A final newline ends the loop without adding an empty line. So "a\n" gives one line ending
    // in Eol::lf, "a" gives one ending in Eol::none, and empty text gives no lines.
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view body = text.substr(0, nl);
        Eol eol = Eol::none;
        if (nl != text.npos) {
            eol = Eol::lf;
            // Only a "\r" right before "\n" marks CRLF; any other "\r" stays in the text.
            if (!body.empty() && body.back() == '\r') {
                body.remove_suffix(1);
                eol = Eol::crlf;
            }
            text.remove_prefix(nl + 1);
        } else {
            text = {};
        }
        // The first ending found decides what inserted lines use, so a CRLF file gets CRLF lines.
        if (!eol_seen && eol != Eol::none) {
            doc.new_line_eol_ = eol;
            eol_seen = true;
        }
        const std::string_view t = trim(body);
        Kind kind = Kind::other;
        // Example: "[Net]" is a section and "Port=21" is a key. "; Port=21", "=21" and blank lines
        // are other, kept only so they can be written back.
        if (!t.empty() && t.front() == '[')
            kind = Kind::section;
        else if (!t.empty() && t.front() != ';' && body.find('=') != body.npos && !key_name(body).empty())
            kind = Kind::key;
        doc.lines_.push_back(Line{std::string(body), kind, eol});
    }
    doc.rebuild_blocks();
    return doc;
}

// Each header opens a block that ends at the next header or at the last line. Lines before the
// first header belong to no block, so no lookup or removal reaches them. A section written twice
// gets two blocks under one map entry, in file order.
void IniDocument::rebuild_blocks() {
    blocks_.clear();
    blocks_by_name_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::section) continue;
        if (!blocks_.empty()) blocks_.back().end = i;
        blocks_by_name_[folded(header_name(lines_[i].text))].push_back(blocks_.size());
        blocks_.push_back(Block{i, lines_.size()});
    }
}

const std::vector<std::size_t>* IniDocument::blocks_named(std::string_view section) const {
    // The pointer is into blocks_by_name_ and stays valid until rebuild_blocks clears the map.
    const auto it = blocks_by_name_.find(folded(trim(section)));
    return it == blocks_by_name_.end() ? nullptr : &it->second;
}

// The first matching key line in the first block that has it wins. With duplicate keys, that is
// the one read and the one set changes.
const IniDocument::Line* IniDocument::find_line(std::string_view section, std::string_view key) const {
    key = trim(key);
    const auto* named = blocks_named(section);
    if (!named) return nullptr;
    for (const std::size_t index : *named) {
        const Block& b = blocks_[index];
        for (std::size_t i = b.header + 1; i < b.end; ++i)
            if (lines_[i].kind == Kind::key && same_name(key_name(lines_[i].text), key)) return &lines_[i];
    }
    return nullptr;
}

std::optional<std::string> IniDocument::find(std::string_view section, std::string_view key) const {
    const Line* line = find_line(section, key);
    if (!line) return std::nullopt;
    return std::string(key_value(line->text));
}

std::string IniDocument::get_string(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
    const Line* line = find_line(section, key);
    return std::string(line ? key_value(line->text) : fallback);
}

std::string IniDocument::get_string(std::string_view section, std::string_view key, std::string_view fallback,
                                    std::size_t buffer_size) const {
    const Line* line = find_line(section, key);
    return truncate(line ? key_value(line->text) : fallback, buffer_size);
}

std::int32_t IniDocument::get_int(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const Line* line = find_line(section, key);
    // A key that is present but blank also yields the fallback, through parse_profile_int.
    return line ? parse_profile_int(key_value(line->text), fallback) : fallback;
}

// Keeps every block's header and end in step with the shifted lines. A block whose end equals at
// also grows, so a line inserted just after a section's last line joins that section. Example:
// with blocks [0,3) and [3,5), inserting at 3 gives [0,4) and [4,6).
void IniDocument::insert_line(std::size_t at, std::string text, Kind kind) {
    // The line before gets an ending if it was the file's unterminated last line.
    if (at > 0 && lines_[at - 1].eol == Eol::none) lines_[at - 1].eol = new_line_eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  Line{std::move(text), kind, new_line_eol_});
    for (Block& b : blocks_) {
        if (b.header >= at) {
            ++b.header;
            ++b.end;
        } else if (b.end >= at) {
            ++b.end;
        }
    }
}

// Adds a line at the end of the file. For a new header, the block it opens is recorded here,
// because insert_line only shifts blocks that already exist.
void IniDocument::append_line(std::string text, Kind kind) {
    const std::size_t at = lines_.size();
    insert_line(at, std::move(text), kind);
    if (kind != Kind::section) return;
    // insert_line counted the new header into the section before it.
    if (!blocks_.empty()) blocks_.back().end = at;
    blocks_by_name_[folded(header_name(lines_[at].text))].push_back(blocks_.size());
    // The new block covers just its header until the next append_line grows it through
    // insert_line.
    blocks_.push_back(Block{at, at + 1});
}

IniStatus IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    // A name or value is refused when it could not be written as one line, or would be read back
    // as another kind of line or under another name. Nothing is changed on refusal.
    if (section.empty()) return IniStatus::failure("empty section name");
    if (section.find(']') != section.npos || has_line_break_or_nul(section))
        return IniStatus::failure("section name \"" + std::string(section) +
                                  "\" holds \"]\" or a line break");
    if (key.empty()) return IniStatus::failure("empty key name");
    if (key.find('=') != key.npos || key.front() == '[' || key.front() == ';' || has_line_break_or_nul(key))
        return IniStatus::failure("key name \"" + std::string(key) +
                                  "\" holds \"=\" or a line break, or starts with \"[\" or \";\"");
    if (has_line_break_or_nul(value))
        return IniStatus::failure("the value of \"" + std::string(key) + "\" holds a line break or NUL");

    if (const Line* found = find_line(section, key)) {
        // find_line returns a const pointer into lines_; its offset from lines_.data() is the
        // index of the line to change.
        Line& line = lines_[static_cast<std::size_t>(found - lines_.data())];
        // Keep the key as spelt and the blanks up to the value; replace the value and what follows.
        const std::size_t eq = line.text.find('=');
        // Example: "Port =  21 ; lan" set to 22 becomes "Port =  22", and the old comment goes
        // with the old value. Set to empty, it becomes "Port =" without the blanks.
        std::size_t keep = eq + 1;
        if (!value.empty())
            while (keep < line.text.size() && (line.text[keep] == ' ' || line.text[keep] == '\t'))
                ++keep;
        line.text.resize(keep);
        line.text += value;
        return IniStatus::success();
    }

    std::string text;
    text.reserve(key.size() + 1 + value.size());
    text += key;
    text += '=';
    text += value;
    if (const auto* named = blocks_named(section)) {
        // An existing section gets the key in its first block, right after its last key line, or
        // right after the header when it has none. Comments and blanks closing the block stay
        // after the new key.
        const Block& b = blocks_[named->front()];
        std::size_t at = b.header + 1;
        for (std::size_t i = b.header + 1; i < b.end; ++i)
            if (lines_[i].kind == Kind::key) at = i + 1;
        insert_line(at, std::move(text), Kind::key);
        return IniStatus::success();
    }
    std::string header;
    header.reserve(section.size() + 2);
    header += '[';
    header += section;
    header += ']';
    // A new section goes at the end of the file, header first, so the key lands in the block the
    // header has just opened.
    append_line(std::move(header), Kind::section);
    append_line(std::move(text), Kind::key);
    return IniStatus::success();
}

// Moves the kept lines forward in one pass; doomed must hold one entry per line. The blocks are
// then rebuilt from scratch, not patched.
void IniDocument::erase_lines(const std::vector<bool>& doomed) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (doomed[i]) continue;
        if (out != i) lines_[out] = std::move(lines_[i]); // never onto itself: that would empty it
        ++out;
    }
    lines_.resize(out);
    rebuild_blocks();
}

// Every block of the section is searched and every matching line marked, so duplicate keys go too.
// false means nothing matched and the document is unchanged.
bool IniDocument::remove_key(std::string_view section, std::string_view key) {
    section = trim(section);
    key = trim(key);
    std::vector<bool> doomed(lines_.size(), false);
    bool any = false;
    for (const Block& b : blocks_) {
        if (!same_name(header_name(lines_[b.header].text), section)) continue;
        for (std::size_t i = b.header + 1; i < b.end; ++i)
            if (lines_[i].kind == Kind::key && same_name(key_name(lines_[i].text), key))
                doomed[i] = any = true;
    }
    if (!any) return false;
    erase_lines(doomed);
    return true;
}

// Drops the header and every line up to the block's end, comments and blanks included, in each
// block with that name.
bool IniDocument::remove_section(std::string_view section) {
    section = trim(section);
    std::vector<bool> doomed(lines_.size(), false);
    bool any = false;
    for (const Block& b : blocks_) {
        if (!same_name(header_name(lines_[b.header].text), section)) continue;
        for (std::size_t i = b.header; i < b.end; ++i)
            doomed[i] = true;
        any = true;
    }
    if (!any) return false;
    erase_lines(doomed);
    return true;
}

bool IniDocument::has_section(std::string_view section) const {
    section = trim(section);
    for (const Block& b : blocks_)
        if (same_name(header_name(lines_[b.header].text), section)) return true;
    return false;
}

// Each name appears once, in file order, spelt as at its first header, however many blocks or
// spellings share it.
std::vector<std::string> IniDocument::sections() const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const Block& b : blocks_) {
        const std::string_view name = header_name(lines_[b.header].text);
        if (seen.insert(folded(name)).second) out.emplace_back(name);
    }
    return out;
}

// Works the same for the keys of all blocks of a section: "Port" and "PORT" are listed once, spelt
// as the first one found.
std::vector<std::string> IniDocument::keys(std::string_view section) const {
    section = trim(section);
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const Block& b : blocks_) {
        if (!same_name(header_name(lines_[b.header].text), section)) continue;
        for (std::size_t i = b.header + 1; i < b.end; ++i) {
            if (lines_[i].kind != Kind::key) continue;
            const std::string_view name = key_name(lines_[i].text);
            if (seen.insert(folded(name)).second) out.emplace_back(name);
        }
    }
    return out;
}

// Two bytes per line reserve room for the longer ending. With no edits the output equals the
// parsed text, including the BOM, each line's own ending and a missing final newline.
std::string IniDocument::serialize() const {
    std::size_t size = bom_ ? 3 : 0;
    for (const Line& l : lines_)
        size += l.text.size() + 2;
    std::string out;
    out.reserve(size);
    if (bom_) out += "\xEF\xBB\xBF";
    for (const Line& l : lines_) {
        out += l.text;
        if (l.eol == Eol::lf) out += '\n';
        if (l.eol == Eol::crlf) out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Files

namespace ini {
namespace {

std::string describe(const std::filesystem::path& path, std::string_view why) {
    return "\"" + path.string() + "\": " + std::string(why);
}

std::string describe_errno(const std::filesystem::path& path, std::string_view what, int err) {
    return describe(path, std::string(what) + ": " + std::strerror(err));
}

// Owns one descriptor and closes it on destruction; copying is deleted so the descriptor is closed
// only once.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a failed close can mean lost data).
    bool close() {
        // fd_ is cleared before closing, so the destructor never closes the number again, even
        // when this close fails.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// What a path is when it is not a regular file, for the error.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "something else";
}

// Reads a whole regular file of at most kMaxIniFileSize bytes; `missing` tells a missing file.
IniStatus read_capped(const std::filesystem::path& path, std::string& out, bool& missing) {
    missing = false;
    out.clear();
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; the kind
    // of file is checked on the open descriptor, so it cannot change between check and read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // ENOTDIR means part of the path is not a folder. Both cases count as a missing file,
        // which is not an error here.
        if (errno == ENOENT || errno == ENOTDIR) {
            missing = true;
            return IniStatus::success();
        }
        return IniStatus::failure(describe_errno(path, "cannot open", errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return IniStatus::failure(describe_errno(path, "cannot examine", errno));
    // Folders, pipes, sockets and devices are refused before anything is read.
    if (!S_ISREG(st.st_mode))
        return IniStatus::failure(describe(path, std::string("not a regular file but ") + kind_of(st.st_mode)));
    const auto too_large = [&] {
        return IniStatus::failure(describe(path, "larger than " + std::to_string(kMaxIniFileSize >> 20) +
                                                     " MiB, not a settings file"));
    };
    if (static_cast<std::uint64_t>(st.st_size) > kMaxIniFileSize) return too_large();
    // Read to the cap plus one byte: the file may have grown since fstat.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        // Example: fstat reports 10 bytes, so the buffer holds 11; for an unchanged file one read
        // returns 10 and the next returns 0. Had the file grown to 30 bytes, the full buffer would
        // double to 22, then 44, and reading would go on. A buffer full at kMaxIniFileSize + 1
        // bytes means the file is too large.
        if (got == out.size()) {
            if (out.size() > kMaxIniFileSize) return too_large();
            out.resize(std::min(out.size() * 2, kMaxIniFileSize + 1));
        }
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR) continue;
            return IniStatus::failure(describe_errno(path, "cannot read", errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return IniStatus::success();
}

IniStatus write_all(int fd, std::string_view bytes, const std::filesystem::path& path) {
    // write may take fewer bytes than it is given, so it is called until all are written, retrying
    // after EINTR.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return IniStatus::failure(describe_errno(path, "cannot write", errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return IniStatus::success();
}

// Writes a new file beside the target and renames it over the target, so the path holds either the
// old or the new content. Any failure before the rename removes the temporary file and leaves the
// target as it was.
IniStatus replace_file(const std::filesystem::path& path, std::string_view bytes, IniAccess access) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = path;
    // Replace what a link points to, not the link.
    if (fs::is_symlink(path, ec)) {
        // If resolving fails, the link's own path stays the target.
        const fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) target = resolved;
    }
    struct stat st {};
    // A target that does not exist yet is created; one that exists must be a regular file.
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return IniStatus::failure(describe(target, std::string("not a regular file but ") + kind_of(st.st_mode)));

    // The temporary file goes in the target's own folder, so the rename stays within one file
    // system.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The counter keeps names distinct across threads of this process, and the pid keeps them
    // distinct across processes. O_EXCL refuses any name that already exists, and only EEXIST
    // leads to another try, up to 100 in all.
    static std::atomic<unsigned> counter{0};
    fs::path temp;
    int raw_fd = -1;
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
        temp = dir / ("." + target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                      std::to_string(counter.fetch_add(1)));
        // Owner only from the start: the content may be a password, and whoever opens the
        // temporary file before a later chmod could still read it.
        raw_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (raw_fd < 0 && errno != EEXIST)
            return IniStatus::failure(describe_errno(target, "cannot create", errno));
    }
    if (raw_fd < 0) return IniStatus::failure(describe(target, "cannot create a temporary file beside it"));
    Fd fd(raw_fd);
    const auto abandon = [&](IniStatus status) {
        ::unlink(temp.c_str());
        return status;
    };
    if (IniStatus s = write_all(fd.get(), bytes, target); !s) return abandon(std::move(s));
    // owner_only forces 0600. Otherwise an existing file's permission bits are copied, and a new
    // file keeps the 0600 it was created with.
    if (access == IniAccess::owner_only) {
        if (::fchmod(fd.get(), 0600) != 0)
            return abandon(IniStatus::failure(describe_errno(target, "cannot restrict access", errno)));
    } else if (existed) {
        (void)::fchmod(fd.get(), st.st_mode & 07777); // best effort: the content matters more
    }
    // The data is flushed before the rename, so the name never points at content that has not
    // reached the disk.
    if (::fsync(fd.get()) != 0)
        return abandon(IniStatus::failure(describe_errno(target, "cannot flush", errno)));
    if (!fd.close()) return abandon(IniStatus::failure(describe_errno(target, "cannot close", errno)));
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return abandon(IniStatus::failure(describe_errno(target, "cannot replace", errno)));
    // Make the rename itself durable; a failure here does not undo the write.
    Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) (void)::fsync(dir_fd.get());
    return IniStatus::success();
}

} // namespace

namespace {

// missing_is_error decides whether a missing file fails or yields an empty document.
IniStatus load_text(const std::filesystem::path& path, IniDocument& out, bool missing_is_error) {
    std::string bytes;
    bool missing = false;
    if (IniStatus s = read_capped(path, bytes, missing); !s) return s;
    if (missing) {
        if (missing_is_error) return IniStatus::failure(describe(path, "no such file"));
        out = IniDocument();
        return IniStatus::success();
    }
    std::string why;
    std::optional<IniDocument> doc = IniDocument::parse(bytes, &why);
    if (!doc) return IniStatus::failure(describe(path, why));
    out = std::move(*doc);
    return IniStatus::success();
}

} // namespace

// A missing file loads as an empty document, which is how write_string creates a file.
IniStatus load(const std::filesystem::path& path, IniDocument& out) { return load_text(path, out, false); }

IniStatus read_small_file(const std::filesystem::path& path, std::string& out, bool& missing) {
    return read_capped(path, out, missing);
}

IniStatus replace_file_atomically(const std::filesystem::path& path, std::string_view bytes, IniAccess access) {
    return replace_file(path, bytes, access);
}

IniStatus load_existing(const std::filesystem::path& path, IniDocument& out) {
    return load_text(path, out, true);
}

IniStatus save(const std::filesystem::path& path, const IniDocument& doc, IniAccess access) {
    const std::string bytes = doc.serialize();
    // A file this program could not read back is not written.
    if (bytes.size() > kMaxIniFileSize)
        return IniStatus::failure(
            describe(path, "would grow beyond " + std::to_string(kMaxIniFileSize >> 20) + " MiB"));
    return replace_file(path, bytes, access);
}

// Any load failure, such as an unreadable, binary or oversized file, yields the fallback, just as
// a missing section or key does.
std::string read_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                        std::string_view fallback) {
    IniDocument doc;
    if (!load(path, doc)) return std::string(fallback);
    return doc.get_string(section, key, fallback);
}

std::string read_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                        std::string_view fallback, std::size_t buffer_size) {
    IniDocument doc;
    if (!load(path, doc)) return truncate(fallback, buffer_size);
    return doc.get_string(section, key, fallback, buffer_size);
}

std::int32_t read_int(const std::filesystem::path& path, std::string_view section, std::string_view key,
                      std::int32_t fallback) {
    IniDocument doc;
    if (!load(path, doc)) return fallback;
    return doc.get_int(section, key, fallback);
}

// Each call reads, changes and replaces the whole file. A refused name or value returns before
// anything is written.
IniStatus write_string(const std::filesystem::path& path, std::string_view section, std::string_view key,
                       std::string_view value) {
    IniDocument doc;
    if (IniStatus s = load(path, doc); !s) return s;
    if (IniStatus s = doc.set(section, key, value); !s) return IniStatus::failure(describe(path, s.error));
    return save(path, doc);
}

IniStatus delete_key(const std::filesystem::path& path, std::string_view section, std::string_view key) {
    IniDocument doc;
    if (IniStatus s = load(path, doc); !s) return s;
    // With nothing to remove there is no write: the file keeps its bytes, and a missing file is
    // not created.
    if (!doc.remove_key(section, key)) return IniStatus::success();
    return save(path, doc);
}

IniStatus delete_section(const std::filesystem::path& path, std::string_view section) {
    IniDocument doc;
    if (IniStatus s = load(path, doc); !s) return s;
    if (!doc.remove_section(section)) return IniStatus::success();
    return save(path, doc);
}

} // namespace ini
} // namespace nw
