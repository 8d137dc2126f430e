/*
 * Parses Intel HEX text into the blocks of a HexImage and checks every record before anything is
 * returned. read_intel_hex builds a one-shot Reader. Its read splits the text into lines and
 * passes each one to record, which decodes the digit pairs, checks the length and checksum, and
 * dispatches on the record type. data_record rejects overlaps through the covered_ map and appends
 * to the open block; end and extended address records flush that block. The first error is stored
 * through the HexError pointer and stops the read, and read_intel_hex_file checks the size, loads
 * the whole file and hands the text on.
 */
#include "firmware/intel_hex.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace nw {

namespace {

// Every record is at least the count, two address bytes, the type and the checksum.
constexpr std::size_t kRecordOverhead = 5;
// This mark is tolerated only after the end record; anywhere before it, it is rejected as a record
// without ':'.
constexpr char kDosEndOfFile = '\x1A';

// Gives the value of one hex digit in either case, or -1, which record turns into an error naming
// the offending character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Newline is not listed because lines are split on '\n' before trimming; '\r' here strips the CR
// of CR LF endings.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// snprintf cuts short any message longer than the 159 characters the buffer holds; unused
// arguments are passed as 0 and ignored by the format.
std::string format(const char* f, unsigned a, unsigned b = 0, unsigned c = 0) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, f, a, b, c);
    return buffer;
}

class Reader {
  public:
    explicit Reader(HexError* error) : error_(error) {}

    // line_number counts every line, blank ones included, so error lines and image_.lines match
    // what an editor shows.
    std::optional<HexImage> read(std::string_view text) {
        int line_number = 0;
        bool ended = false;
        while (!text.empty()) {
            const std::size_t nl = text.find('\n');
            const std::string_view raw = text.substr(0, nl);
            // With no final newline the last line is the rest of the text, and the loop then ends.
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
            ++line_number;
            const std::string_view line = trimmed(raw);
            if (line.empty() || (ended && line == std::string_view(&kDosEndOfFile, 1))) continue;
            if (ended) return fail(line_number, "a record follows the end record");
            line_ = line_number;
            if (!record(line)) return std::nullopt;
            if (end_seen_) ended = true;
        }
        if (!ended) return fail(line_number, "the end record (:00000001FF) is missing");
        // This check also guarantees that covered_ is non-empty, which the two lookups below rely
        // on.
        if (image_.data_bytes == 0) return fail(0, "the file holds no data");
        image_.lines = line_number;
        // The runs never overlap, so the first run's start is the lowest address and the last
        // run's end is the highest.
        image_.linear_start = covered_.begin()->first;
        image_.linear_end = covered_.rbegin()->second;
        return std::move(image_);
    }

  private:
    // Returns nullopt_t so that read can return it directly as an empty optional.
    std::nullopt_t fail(int line, std::string message) {
        if (error_) *error_ = HexError{line, std::move(message)};
        return std::nullopt;
    }

    bool bad(std::string message) {
        fail(line_, std::move(message));
        return false;
    }

    bool record(std::string_view line) {
        if (line.front() != ':') return bad("a record starts with ':'");
        line.remove_prefix(1);
        if (line.size() % 2 != 0) return bad("a record holds an even number of hexadecimal digits");
        bytes_.clear();
        for (std::size_t i = 0; i < line.size(); i += 2) {
            const int hi = hex_digit(line[i]), lo = hex_digit(line[i + 1]);
            if (hi < 0 || lo < 0)
                return bad(format("'%c' is not a hexadecimal digit",
                                  static_cast<unsigned char>(hi < 0 ? line[i] : line[i + 1])));
            bytes_.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
        }
        if (bytes_.size() < kRecordOverhead) return bad("the record is too short");
        // Byte 0 is the data count; the line must hold exactly that many data bytes plus the five
        // overhead bytes.
        const std::size_t n = bytes_[0];
        if (bytes_.size() != n + kRecordOverhead)
            return bad(format("the record's count says %u data bytes, the line holds %u",
                              static_cast<unsigned>(n),
                              static_cast<unsigned>(bytes_.size() - kRecordOverhead)));
        // All bytes, the checksum included, must sum to 0 modulo 256: for ":00000001FF" the bytes
        // 00 00 00 01 FF sum to 0x100, whose low byte is 0. The expected value in the message is
        // the checksum byte that would make the sum come out so.
        unsigned sum = 0;
        for (std::uint8_t b : bytes_)
            sum += b;
        if ((sum & 0xFF) != 0)
            return bad(format("checksum error: the record's checksum byte is 0x%02X, 0x%02X was expected",
                              bytes_.back(), (bytes_.back() - sum) & 0xFF));
        // Bytes 1 and 2 hold the address offset big-endian, byte 3 the type, and the data starts
        // at byte 4.
        const std::uint16_t offset = static_cast<std::uint16_t>(bytes_[1] << 8 | bytes_[2]);
        const std::uint8_t type = bytes_[3];
        const std::uint8_t* data = bytes_.data() + 4;
        const auto want_count = [&](std::size_t wanted) {
            if (n == wanted) return true;
            fail(line_, format("a type-%u record holds %u data bytes, not %u", type, static_cast<unsigned>(n),
                               static_cast<unsigned>(wanted)));
            return false;
        };
        switch (type) {
        case HEX_DATA:
            return data_record(offset, data, n);
        case HEX_END:
            if (!want_count(0)) return false;
            // Flushing here and on both extended address records keeps a block from spanning a
            // change of base.
            flush();
            end_seen_ = true;
            return true;
        case HEX_SEGMENT:
            if (!want_count(2)) return false;
            flush();
            linear_mode_ = false;
            base_ = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
            return true;
        case HEX_LINEAR:
            if (!want_count(2)) return false;
            flush();
            linear_mode_ = true;
            base_ = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
            return true;
        case HEX_START_SEGMENT:
        case HEX_START_LINEAR:
            // Start address records are checked for their length but load nothing.
            return want_count(4);
        default:
            return bad(format("unknown record type %u", type));
        }
    }

    bool data_record(std::uint16_t offset, const std::uint8_t* data, std::size_t n) {
        if (n == 0) return true;
        // Segment records give base × 16 and linear records give base << 16; segment 0x1000 with
        // offset 0x0010, and linear upper 0x0001 with offset 0x0010, both reach linear 0x10010.
        const std::uint32_t base = linear_mode_ ? std::uint32_t{base_} << 16 : std::uint32_t{base_} * 16u;
        const std::uint32_t linear = base + offset;
        // A record that ends exactly at 0x100000 still passes.
        if (linear + n > kHexAddressLimit)
            return bad(format("data at linear address 0x%X lies beyond the 1 MiB (0x100000) the devices "
                              "address",
                              linear));
        const std::uint32_t end = linear + static_cast<std::uint32_t>(n);
        // The first covered run that ends after this record's start; it overlaps when it also
        // starts before this record's end.
        auto it = covered_.upper_bound(linear);
        // Example: with a run 0x100→0x110, a record at 0x108..0x118 gets upper_bound past that
        // run. Its predecessor ends at 0x110, which is after 0x108, so it is chosen and the
        // overlap is reported at 0x108.
        if (it != covered_.begin()) {
            auto before = std::prev(it);
            if (before->second > linear) it = before;
        }
        if (it != covered_.end() && it->first < end)
            return bad(format("the data at linear address 0x%05X overlaps data of an earlier record",
                              std::max(linear, it->first)));
        cover(linear, end);

        // The open block is closed when this record does not start where the block ended, or would
        // take it past kHexBlockMax bytes; block_end_ is read only while the block holds data.
        if (!block_.data.empty() && (block_end_ != linear || block_.data.size() + n > kHexBlockMax)) flush();
        if (block_.data.empty()) {
            // Linear mode turns the upper 16 bits into segment upper × 0x1000, so linear 0x10010
            // is tagged 0x10000010, while segment mode keeps the file's segment; hex_linear maps
            // either form back to the same linear address.
            const std::uint32_t segment = linear_mode_ ? std::uint32_t{base_} * 0x1000u : base_;
            block_.address = segment << 16 | offset;
        }
        block_.data.insert(block_.data.end(), data, data + n);
        block_end_ = end;
        image_.data_bytes += n;
        return true;
    }

    // Runs that touch are merged, so the map stays as small as the file has separate runs.
    void cover(std::uint32_t start, std::uint32_t end) {
        // Example: with runs 0x00→0x10 and 0x20→0x30, cover(0x10, 0x20) finds the run at 0x20
        // starting at end and absorbs it, then extends the run at 0x00 to 0x30, leaving one run.
        auto next = covered_.lower_bound(start);
        if (next != covered_.end() && next->first == end) {
            end = next->second;
            next = covered_.erase(next);
        }
        if (next != covered_.begin()) {
            auto before = std::prev(next);
            if (before->second == start) {
                before->second = end;
                return;
            }
        }
        covered_.emplace(start, end);
    }

    void flush() {
        if (block_.data.empty()) return;
        image_.blocks.push_back(std::move(block_));
        // Leaves block_ empty, so the next data record starts a new block and sets its address.
        block_ = HexBlock{};
    }

    HexError* error_;
    HexImage image_;
    HexBlock block_;
    std::uint32_t block_end_ = 0;
    std::map<std::uint32_t, std::uint32_t> covered_; // linear start → end of every run of data
    std::vector<std::uint8_t> bytes_;
    // linear_mode_ and base_ hold the last extended address record; both start at zero, so data
    // before any such record lies in the first 64 KiB.
    bool linear_mode_ = false;
    std::uint16_t base_ = 0;
    bool end_seen_ = false;
    int line_ = 0;
};

} // namespace

std::vector<std::uint8_t> HexImage::flatten() const {
    // Gaps between blocks stay 0xFF, and each block is copied at its linear address less
    // linear_start.
    std::vector<std::uint8_t> out(linear_end - linear_start, 0xFF);
    for (const HexBlock& b : blocks) {
        const std::uint32_t at = hex_linear(b.address) - linear_start;
        std::copy(b.data.begin(), b.data.end(), out.begin() + at);
    }
    return out;
}

std::string HexError::text() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

std::optional<HexImage> read_intel_hex(std::string_view text, HexError* error) {
    return Reader(error).read(text);
}

std::optional<HexImage> read_intel_hex_file(const std::filesystem::path& path, HexError* error) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    const auto fail = [&](std::string message) -> std::optional<HexImage> {
        if (error) *error = HexError{0, std::move(message)};
        return std::nullopt;
    };
    if (ec) return fail(path.string() + ": " + ec.message());
    if (size > kHexFileSizeLimit)
        return fail(path.string() + ": larger than a firmware file can be (16 MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path.string() + ": cannot be opened for reading");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(path.string() + ": read error");
    return read_intel_hex(text, error);
}

} // namespace nw
