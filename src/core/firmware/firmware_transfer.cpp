/*
 * Runs firmware downloads to a device as blocking calls: the TCP firmware protocol (magic check,
 * hello, optional login, acknowledged blocks, end message), the ZEMA sequence that wraps it in a
 * pause and retries, and the Lu protocol of acknowledged pieces followed by status tokens. Link
 * owns one TcpChannel per connection, and its reads wait in slices of slice_ms so the cancel flag
 * in TransferControl is seen while waiting. Each protocol step sends one message, reads one reply
 * through Link::reply, and turns the reply or the read outcome into a TransferResult. On failure,
 * the steps before the end message go through abandon so the device gets the cancel message. When
 * the device cannot be reached or closes early, ToolHook callbacks can start a fallback download
 * program instead.
 */
#include "firmware/firmware_transfer.h"

#include "common/fixed_text.h"
#include "platform/log.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace nw {

namespace {

using SteadyClock = std::chrono::steady_clock;
// Caps how often an erase status may restart the Lu status wait; without it a device repeating
// that status would keep lu_download waiting indefinitely.
constexpr int kMaxLuRestarts = 16;

// Code defaults to 0, which makes ok() false; the negative codes -1, -2 and -3 are passed only
// where a caller maps them to the download command's messages.
TransferResult failure(FirmwareFailure why, std::string detail, int code = 0) {
    TransferResult r;
    r.code = code;
    r.failure = why;
    r.detail = std::move(detail);
    return r;
}

// The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values, which
// would be undefined.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads a NUL-terminated text out of a fixed-length buffer: it stops at the first zero byte, or
// takes all `length` bytes when there is none. For example, bytes "AB\0CD" with length 5 give
// "AB".
std::string text_of(const std::uint8_t* data, std::size_t length) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, length));
    return std::string(reinterpret_cast<const char*>(data),
                       end ? static_cast<std::size_t>(end - data) : length);
}

// Waits that can be cancelled: the flag is looked at every slice.
bool pause_for(int ms, const FirmwareTimings& t, const TransferControl& c) {
    // The deadline is fixed up front, so time spent sleeping counts against it; 1000 ms with a 100
    // ms slice looks at the flag about ten times. A cancel during the last slice still returns
    // false.
    const auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (SteadyClock::now() < until) {
        if (c.cancelled()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
        // The clamp to 0 covers a deadline that passed between the loop test and this line.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<long long>(left, 0, t.slice_ms)));
    }
    return !c.cancelled();
}

// One connection to a firmware port, with reads bounded in time that give way to the cancel flag.
class Link {
  public:
    // Only ok delivers bytes; read_failure maps the other outcomes to the failure reported.
    enum class Read { ok, timeout, closed, cancelled };

    // The timings and control are held by reference, so both must outlive the Link.
    Link(const FirmwareTimings& t, const TransferControl& c) : t_(t), c_(c), channel_(t.channel) {}
    // Closing here covers every early return in the protocol steps.
    ~Link() { channel_.close(); }

    bool connect(Ipv4 ip, std::uint16_t port, TransferResult& r) {
        // On failure `r` gets the address, the system error text and the channel's connect failure
        // record, and the caller returns it as is.
        if (channel_.open() && channel_.connect_retry(ip, port)) return true;
        r = failure(FirmwareFailure::no_connection,
                    "no connection to " + format_ipv4(ip) + ":" + std::to_string(port) + " (" +
                        system_error_text(channel_.last_connect_error()) + ")");
        r.connect_failure = channel_.connect_failure();
        return false;
    }

    bool send(const std::vector<std::uint8_t>& m) {
        // Only the first 64 bytes are logged, and only when the category is on.
        if (log_enabled(LogCategory::firmware))
            log_hex(LogCategory::firmware, "sent", m.data(), std::min<std::size_t>(m.size(), 64));
        // Counts as sent only when send_all reports 1.
        return channel_.send_all(m.data(), m.size()) == 1;
    }

    // Reads exactly `n` bytes within `total_ms`.
    Read read_exact(std::uint8_t* out, std::size_t n, int total_ms) {
        // Every read_some shares one deadline, so `total_ms` bounds the whole read rather than
        // each segment; any other outcome returns at once and the bytes already read are dropped.
        std::size_t got = 0;
        const auto until = SteadyClock::now() + std::chrono::milliseconds(total_ms);
        while (got < n) {
            std::size_t some = 0;
            const Read r = read_some(out + got, n - got, some, until);
            if (r != Read::ok) return r;
            got += some;
        }
        return Read::ok;
    }

    // Reads what comes first, at most `max` bytes, before `until`.
    Read read_some(std::uint8_t* out, std::size_t max, std::size_t& got, SteadyClock::time_point until) {
        // Reset first so a non-ok return reports no bytes.
        got = 0;
        while (true) {
            // Cancel and the channel's state are looked at before every wait.
            if (c_.cancelled()) return Read::cancelled;
            if (!channel_.is_open()) return Read::closed;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
            if (left <= 0) return Read::timeout;
            // Waits at most one slice, so cancelling takes effect within slice_ms.
            const int wait = static_cast<int>(std::min<long long>(left, t_.slice_ms));
            const int ready = channel_.wait_readable(wait);
            if (ready < 0) return Read::closed;
            // Nothing arrived in this slice; the loop checks the deadline again.
            if (ready == 0) continue;
            const long n = channel_.receive(out, max);
            // Zero bytes or an error from receive counts as a closed connection.
            if (n < 1) return Read::closed;
            // A receive that would have blocked is retried rather than reported.
            if (channel_.last_receive_would_block()) continue;
            got = static_cast<std::size_t>(n);
            return Read::ok;
        }
    }
    // Turns a relative timeout into the deadline form.
    Read read_some(std::uint8_t* out, std::size_t max, std::size_t& got, int total_ms) {
        return read_some(out, max, got, SteadyClock::now() + std::chrono::milliseconds(total_ms));
    }

    // One reply of the TCP firmware protocol. An acknowledgement of a data block (`echo_only`)
    // is a header alone, whose length echoes the block's; any other reply carries `length` bytes
    // of payload.
    Read reply(FwHeader& h, std::vector<std::uint8_t>& payload, bool echo_only, bool& malformed) {
        malformed = false;
        std::uint8_t header[kFwHeaderSize];
        // With the defaults 2000 ms × 5 this is 10000 ms, granted to the header and again to the
        // payload.
        const int total = t_.reply_wait_ms * t_.reply_waits;
        Read r = read_exact(header, sizeof header, total);
        if (r != Read::ok) return r;
        h = read_fw_header(header);
        payload.clear();
        // A block's acknowledgement echoes the block's length, so that length must not be read as
        // payload; the payload was cleared above so no caller sees stale bytes.
        if (echo_only || h.length == 0) {
            log_hex(LogCategory::firmware, "reply", header, sizeof header);
            return Read::ok;
        }
        // The payload is not read, so the stream is out of step after this; every caller that can
        // see `malformed` treats it as a failed step.
        if (h.length > kFwMaxReplyPayload) {
            malformed = true;
            return Read::ok;
        }
        payload.resize(h.length);
        r = read_exact(payload.data(), payload.size(), total);
        if (r == Read::ok) log_hex(LogCategory::firmware, "reply payload", payload.data(), payload.size());
        return r;
    }

    // Tells the device the transfer is over without an image, when the connection is still up.
    void cancel_transfer() {
        // The send result is ignored: the transfer is ending either way.
        if (channel_.is_open()) send(fw_message(FW_CANCEL, 0));
    }

    bool is_open() const { return channel_.is_open(); }

  private:
    // References, not copies: the caller's timings and control objects are read on every wait.
    const FirmwareTimings& t_;
    const TransferControl& c_;
    TcpChannel channel_;
};

// The result of a reply that did not come as a message.
TransferResult read_failure(Link::Read r, const char* waiting_for) {
    // Maps a read outcome to the failure reported for the step named by `waiting_for`.
    switch (r) {
    case Link::Read::timeout:
        return failure(FirmwareFailure::no_answer, std::string("no answer to ") + waiting_for);
    case Link::Read::closed:
        return failure(FirmwareFailure::closed,
                       std::string("the device closed the connection awaiting ") + waiting_for);
    case Link::Read::cancelled:
        return failure(FirmwareFailure::cancelled, "cancelled");
    // A successful read that still ends up here is reported as an unexpected reply.
    case Link::Read::ok:
        break;
    }
    return failure(FirmwareFailure::bad_reply, std::string("an unexpected reply to ") + waiting_for);
}

TransferResult unexpected(const FwHeader& h, const char* to) {
    return failure(FirmwareFailure::bad_reply,
                   std::string("reply code ") + std::to_string(h.code) + " to " + to + " was not expected");
}

// A transfer that ended before its end: the device is told, when it still listens.
TransferResult abandon(Link& link, TransferResult r) {
    // Sends the cancel message only while the connection is still open, then passes the result
    // through unchanged.
    link.cancel_transfer();
    return r;
}

// 1 accepted; 0 refused or no answer; -2 another magic string.
TransferResult magic_check(Link& link, const FirmwareImage& image) {
    // The magic string is the image's last kFwMagicSize bytes; callers check beforehand that the
    // image holds at least that many.
    const std::uint8_t* magic = image.bytes.data() + image.bytes.size() - kFwMagicSize;
    if (!link.send(fw_message(FW_MAGIC, kFwMagicParam, magic, kFwMagicSize)))
        return failure(FirmwareFailure::closed, "the magic check could not be sent");
    FwHeader h;
    std::vector<std::uint8_t> payload;
    bool malformed = false;
    const Link::Read r = link.reply(h, payload, false, malformed);
    if (r != Link::Read::ok) return abandon(link, read_failure(r, "the magic check"));
    if (malformed)
        return abandon(link, failure(FirmwareFailure::bad_reply, "an oversized reply to the magic check"));
    // A device that names its expected magic string is accepted only when that string matches the
    // image's, by falling through to the accepted case.
    switch (h.code) {
    case FW_REPLY_REFUSED:
        return abandon(link, failure(FirmwareFailure::refused, "the device refused the magic check"));
    case FW_REPLY_MAGIC_EXPECTED:
        // A mismatch quotes both strings, each cut at its first NUL and at kFwMagicSize bytes, and
        // carries code -2.
        if (!magic_matches(payload.data(), payload.size(), magic))
            return abandon(link,
                           failure(FirmwareFailure::bad_magic,
                                   "the device expects the magic string \"" +
                                       text_of(payload.data(), std::min(payload.size(), kFwMagicSize)) +
                                       "\", the image ends with \"" + text_of(magic, kFwMagicSize) + "\"",
                                   -2));
        [[fallthrough]];
    case FW_REPLY_MAGIC_ACCEPTED: {
        TransferResult ok;
        ok.code = 1;
        return ok;
    }
    default:
        return abandon(link, unexpected(h, "the magic check"));
    }
}

// 3 ready; 2 login required; else a failure.
TransferResult hello(Link& link) {
    if (!link.send(fw_message(FW_HELLO, 0)))
        return failure(FirmwareFailure::closed, "hello could not be sent");
    FwHeader h;
    std::vector<std::uint8_t> payload;
    bool malformed = false;
    const Link::Read r = link.reply(h, payload, false, malformed);
    if (r != Link::Read::ok) return abandon(link, read_failure(r, "hello"));
    TransferResult ok;
    // An oversized reply is switched on 0xFFFF instead of the header's code, so its code is not
    // taken as an answer.
    switch (malformed ? 0xFFFF : h.code) {
    case FW_REPLY_REFUSED:
        return abandon(link, failure(FirmwareFailure::refused, "the device refused the download"));
    case FW_REPLY_LOGIN_REQUIRED:
        // Both 2 and 3 count as ok(); the caller logs in on 2 and sends the blocks on 3.
        ok.code = 2;
        return ok;
    case FW_REPLY_READY:
        ok.code = 3;
        return ok;
    default:
        return abandon(link, unexpected(h, "hello"));
    }
}

TransferResult login(Link& link, const DeviceRecord& device) {
    // The user name and password are read as texts no longer than the record's fields.
    const auto payload_out = fw_login_payload(bounded_text(device.user_name, sizeof device.user_name),
                                              bounded_text(device.password, sizeof device.password));
    // The password is in this message: it is not logged.
    if (!link.send(fw_message(FW_LOGIN, 0, payload_out.data(), payload_out.size())))
        return failure(FirmwareFailure::closed, "the login could not be sent");
    FwHeader h;
    std::vector<std::uint8_t> payload;
    bool malformed = false;
    const Link::Read r = link.reply(h, payload, false, malformed);
    if (r != Link::Read::ok) return abandon(link, read_failure(r, "the login"));
    // Only a ready reply is taken; its payload text then decides through login_reply_result.
    if (malformed || h.code != FW_REPLY_READY) return abandon(link, unexpected(h, "the login"));
    const std::string text = text_of(payload.data(), payload.size());
    const int code = login_reply_result(text, bounded_text(device.model, sizeof device.model));
    // -3 for wrong credentials and -1 for a model mismatch; any other result is accepted.
    if (code == -3) return abandon(link, failure(FirmwareFailure::bad_login, "login refused: " + text, -3));
    if (code == -1)
        return abandon(link, failure(FirmwareFailure::rejected,
                                     "the device answered the login with \"" + text + "\"", -1));
    TransferResult ok;
    ok.code = 3;
    return ok;
}

// Sends one data block and waits for its echo.
TransferResult send_block(Link& link, const std::vector<std::uint8_t>& message, std::uint32_t param,
                          std::size_t length) {
    // No abandon here: send_image's per-block lambda does that, once, for every failure.
    if (!link.send(message)) return failure(FirmwareFailure::closed, "a data block could not be sent");
    FwHeader h;
    std::vector<std::uint8_t> payload;
    bool malformed = false;
    const Link::Read r = link.reply(h, payload, true, malformed);
    if (r != Link::Read::ok) return read_failure(r, "a data block");
    // The acknowledgement must echo the received code, the block's address or offset, and its
    // length; any difference fails the block.
    if (h.code != FW_REPLY_RECEIVED || h.param != param || h.length != length) {
        char text[120];
        // snprintf cuts the text at 119 characters.
        std::snprintf(text, sizeof text,
                      "the block at 0x%08X (%zu bytes) was answered with code %u, 0x%08X, %u", param, length,
                      h.code, h.param, h.length);
        return failure(FirmwareFailure::bad_reply, text);
    }
    TransferResult ok;
    ok.code = 3;
    return ok;
}

// Every block of the image; a failure midway (or Esc) cancels the transfer.
TransferResult send_image(Link& link, const FirmwareImage& image, const TransferControl& control) {
    // For a hex image this is the data bytes of all blocks, not the file size.
    const std::size_t total = image.size();
    std::size_t done = 0;
    // Cancel is looked at before each block. On failure bytes_acked holds only the bytes
    // acknowledged before this block; on success progress is reported after the acknowledgement.
    const auto one = [&](std::vector<std::uint8_t> message, std::uint32_t param, std::size_t length) {
        TransferResult r = control.cancelled() ? failure(FirmwareFailure::cancelled, "cancelled")
                                               : send_block(link, message, param, length);
        if (!r.ok()) {
            r.bytes_acked = done;
            return abandon(link, r);
        }
        done += length;
        if (control.progress) control.progress(done, total);
        return r;
    };
    if (control.progress) control.progress(0, total);
    TransferResult r;
    // Starting at 1 lets a hex image with no blocks pass as ok.
    r.code = 1;
    if (image.hex) {
        for (const HexBlock& b : image.hex_image->blocks) {
            // A hex block's parameter is its address, which the acknowledgement must echo.
            r = one(fw_hex_block(b.address, b.data.data(), b.data.size()), b.address, b.data.size());
            if (!r.ok()) return r;
        }
    } else {
        // Binary blocks are cut at kFwBinaryBlock with the offset as parameter; if that were 1024,
        // a 2500-byte image would go as 1024, 1024 and 452 bytes at offsets 0, 1024 and 2048.
        for (std::size_t at = 0; at < image.bytes.size(); at += kFwBinaryBlock) {
            const std::size_t n = std::min(kFwBinaryBlock, image.bytes.size() - at);
            r = one(fw_message(FW_DATA, static_cast<std::uint32_t>(at), image.bytes.data() + at, n),
                    static_cast<std::uint32_t>(at), n);
            if (!r.ok()) return r;
        }
    }
    r.bytes_acked = done;
    return r;
}

// 8 accepted (also when the device closes instead of answering: it restarts into the new image);
// -1 rejected; 0 no answer or an unexpected one.
TransferResult end_transfer(Link& link, const FirmwareImage& image) {
    std::vector<std::uint8_t> m;
    if (image.hex) {
        const HexRange range = image.hex_image->range();
        // The hex end message names one range, the image's start address and length.
        m = fw_hex_end({{range.start, range.length}});
    } else {
        // The binary end message carries the total byte count as its parameter.
        m = fw_message(FW_END, static_cast<std::uint32_t>(image.bytes.size()));
    }
    if (!link.send(m)) return failure(FirmwareFailure::closed, "the end message could not be sent");
    FwHeader h;
    std::vector<std::uint8_t> payload;
    bool malformed = false;
    const Link::Read r = link.reply(h, payload, false, malformed);
    TransferResult ok;
    ok.code = 8;
    // A closed connection is checked before the other outcomes so it is never turned into a
    // failure here.
    if (r == Link::Read::closed) {
        ok.detail = "the device closed the connection after the image";
        return ok;
    }
    if (r != Link::Read::ok) return read_failure(r, "the end message");
    if (malformed) return failure(FirmwareFailure::bad_reply, "an oversized reply to the end message");
    if (h.code == FW_REPLY_END_TEXT) {
        const std::string text = text_of(payload.data(), payload.size());
        // "Abort" is matched case-sensitively; any other text is kept as the detail of a success.
        if (text.find("Abort") != std::string::npos)
            return failure(FirmwareFailure::rejected, "the device rejected the image: " + text, -1);
        ok.detail = text;
        return ok;
    }
    // A plain received reply is a success with no detail.
    if (h.code == FW_REPLY_RECEIVED) return ok;
    return unexpected(h, "the end message");
}

TransferResult with_fallback(const DeviceRecord& device, const FirmwareImage& image, const ToolHook& tool,
                             const char* tool_name, TransferResult why) {
    // With no hook the start counts as not started, so the failure below is returned.
    const ToolStart start = tool ? tool(device, image.path) : ToolStart(false);
    // A started tool is reported as code 1 with tool_started set: the result says the program
    // runs, not that the image arrived.
    if (start.started) {
        TransferResult r;
        r.code = 1;
        r.tool_started = true;
        r.detail = std::string("the ") + tool_name + " was started (" + why.detail + ")";
        return r;
    }
    // The code is clamped to at most 0 so a positive code cannot pass as success, while -1, -2 and
    // -3 are kept.
    why.code = std::min(why.code, 0);
    why.tool_program = start.program;
    why.tool_error = start.error;
    if (!tool)
        why.detail += std::string("; no ") + tool_name + " to fall back on";
    else
        why.detail +=
            std::string("; the ") + tool_name + " " + start.program + " could not be started: " + start.error;
    // tool_unavailable is set only when the failure had no kind yet; an existing kind such as
    // no_connection stays.
    if (why.failure == FirmwareFailure::none) why.failure = FirmwareFailure::tool_unavailable;
    return why;
}

// The gateway tool takes over only after the device had time to restart into a state the tool can
// reach; the wait can be cancelled like any other.
TransferResult gateway_fallback(const DeviceRecord& device, const FirmwareImage& image,
                                const FirmwareTimings& timings, const TransferControl& control,
                                TransferResult why) {
    // The wait happens only when a gateway tool exists; without one the failure returns at once,
    // noting that no tool is available.
    if (control.gateway_tool && !pause_for(timings.gateway_wait_ms, timings, control))
        return failure(FirmwareFailure::cancelled, "cancelled");
    return with_fallback(device, image, control.gateway_tool, "gateway download tool", std::move(why));
}

} // namespace

// Returns a fixed lowercase name for each failure kind, and "unknown" for a value outside the
// enumeration.
const char* firmware_failure_name(FirmwareFailure f) {
    switch (f) {
    case FirmwareFailure::none:
        return "none";
    case FirmwareFailure::file:
        return "file";
    case FirmwareFailure::no_connection:
        return "no_connection";
    case FirmwareFailure::refused:
        return "refused";
    case FirmwareFailure::login_needed:
        return "login_needed";
    case FirmwareFailure::bad_login:
        return "bad_login";
    case FirmwareFailure::rejected:
        return "rejected";
    case FirmwareFailure::bad_magic:
        return "bad_magic";
    case FirmwareFailure::no_answer:
        return "no_answer";
    case FirmwareFailure::closed:
        return "closed";
    case FirmwareFailure::bad_reply:
        return "bad_reply";
    case FirmwareFailure::cancelled:
        return "cancelled";
    case FirmwareFailure::tool_unavailable:
        return "tool_unavailable";
    }
    return "unknown";
}

std::optional<FirmwareImage> load_firmware_image(const std::filesystem::path& path, bool hex,
                                                 bool needs_magic, std::string* error) {
    // The reason is stored only when `error` is non-null; the result is empty either way.
    const auto fail = [&](std::string why) -> std::optional<FirmwareImage> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    FirmwareImage image;
    image.path = path;
    image.hex = hex;
    if (hex) {
        HexError e;
        image.hex_image = read_intel_hex_file(path, &e);
        // A HEX error that names a line is prefixed with the file's path.
        if (!image.hex_image) return fail(e.line > 0 ? path.string() + ": " + e.text() : e.text());
        return image;
    }
    std::error_code ec;
    // The size is checked before reading so an oversized file is never loaded.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(path.string() + ": " + ec.message());
    if (size > kFirmwareFileSizeLimit)
        return fail(path.string() + ": larger than a firmware image can be (64 MiB)");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(path.string() + ": cannot be opened for reading");
    // Reads the whole file at once; a partial read shows up as bad() below.
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(path.string() + ": read error");
    if (image.bytes.empty()) return fail(path.string() + ": the file is empty");
    // Only binary images for the magic check need the magic string's length; an empty file is
    // refused for every binary image.
    if (needs_magic && image.bytes.size() < kFwMagicSize)
        return fail(path.string() + ": shorter than the 16-byte magic string the image ends with");
    return image;
}

int login_reply_result(std::string_view text, std::string_view model) {
    // An empty reply counts as accepted.
    if (text.empty()) return 3;
    // For model "X100", "Model X100" gives 3 and "Welcome" gives -1; an empty model is found in
    // any text, so then "Model" alone decides.
    int result =
        (text.find("Model") != std::string_view::npos && text.find(model) != std::string_view::npos) ? 3 : -1;
    // Checked last so it wins: "Model X100, password Incorrect" gives -3.
    if (lower(text).find("incorrect") != std::string::npos) result = -3;
    return result;
}

bool magic_matches(const std::uint8_t* expected, std::size_t length, const std::uint8_t* image_magic) {
    // At most kFwMagicSize bytes of the expectation are read, cut at the first NUL.
    const std::string want = text_of(expected, std::min(length, kFwMagicSize));
    // A longer expectation than the image's 16 bytes can hold never matches.
    if (want.empty() || (length > kFwMagicSize && expected[kFwMagicSize] != 0)) return false;
    return want == text_of(image_magic, kFwMagicSize);
}

TransferResult tcp_firmware_transfer(const DeviceRecord& device, const FirmwareImage& image,
                                     const FirmwareTimings& timings, const TransferControl& control) {
    TransferResult r;
    // Hex mode needs a parsed image and binary mode at least the magic string's bytes, since
    // magic_check reads the image's tail.
    if (image.hex ? !image.hex_image : image.bytes.size() < kFwMagicSize)
        return failure(FirmwareFailure::file, "no usable image");
    Link link(timings, control);
    // A failed connect leaves its failure in `r`; nothing was sent, so there is nothing to cancel.
    if (!link.connect(device.ip, kFirmwarePort, r)) return r;
    // Hex mode has no magic check and starts with hello.
    if (!image.hex) {
        r = magic_check(link, image);
        if (!r.ok()) return r;
    }
    r = hello(link);
    if (!r.ok()) return r;
    // Code 2 means the device wants a login; a record not logged in ends the transfer instead of
    // sending empty credentials.
    if (r.code == 2) {
        if (!device.logged_in)
            return abandon(
                link, failure(FirmwareFailure::login_needed, "the device asks for a user name and password"));
        r = login(link, device);
        if (!r.ok()) return r;
    }
    r = send_image(link, image, control);
    if (!r.ok()) return r;
    // Saved because end_transfer's result replaces `r`.
    const std::size_t acked = r.bytes_acked;
    r = end_transfer(link, image);
    r.bytes_acked = acked;
    log_line(LogCategory::firmware, "%s: transfer ended with %d (%s)", format_ipv4(device.ip).c_str(), r.code,
             r.detail.c_str());
    return r;
}

TransferResult zema_download(const DeviceRecord& device, const FirmwareImage& image,
                             const FirmwareTimings& timings, const TransferControl& control) {
    // This sequence handles binary images only.
    if (image.hex || image.bytes.size() < kFwMagicSize)
        return failure(FirmwareFailure::file, "no usable image");
    {
        // The block scope closes this connection before the attempts below, each of which opens
        // its own.
        Link link(timings, control);
        TransferResult r;
        if (!link.connect(device.ip, kFirmwarePort, r)) {
            r.detail = std::string(transfer_text::cannot_connect) + " " + r.detail;
            // An unreachable device goes to the gateway tool after the gateway wait.
            return gateway_fallback(device, image, timings, control, r);
        }
        r = magic_check(link, image);
        // A refused or mismatched magic check ends the sequence without any retry.
        if (!r.ok()) return r;
        // The device gets ready for the image meanwhile.
        if (!pause_for(timings.zema_settle_ms, timings, control))
            return abandon(link, failure(FirmwareFailure::cancelled, "cancelled"));
    }
    TransferResult last;
    // Failures not listed below (no_connection, no_answer, closed, bad_reply, refused) are
    // retried.
    for (int attempt = 1; attempt <= timings.zema_attempts; ++attempt) {
        last = tcp_firmware_transfer(device, image, timings, control);
        if (last.ok()) return last;
        switch (last.failure) {
        case FirmwareFailure::cancelled:
        case FirmwareFailure::login_needed:
        case FirmwareFailure::bad_login:
        case FirmwareFailure::rejected:
        case FirmwareFailure::bad_magic:
        case FirmwareFailure::file:
            return last;
        default:
            break;
        }
        log_line(LogCategory::firmware, "%s: attempt %d failed: %s", format_ipv4(device.ip).c_str(), attempt,
                 last.detail.c_str());
        // The pause comes between attempts only, not after the last one.
        if (attempt < timings.zema_attempts && !pause_for(timings.zema_retry_pause_ms, timings, control))
            return failure(FirmwareFailure::cancelled, "cancelled");
    }
    // With zema_attempts at 0 or below, `last` has code 0 and no failure kind, which with_fallback
    // turns into tool_unavailable when no tool starts.
    return gateway_fallback(device, image, timings, control, last);
}

TransferResult lu_download(const DeviceRecord& device, const FirmwareImage& image, bool special,
                           bool ap_image, const FirmwareTimings& timings, const TransferControl& control) {
    if (image.hex || image.bytes.empty()) return failure(FirmwareFailure::file, "no usable image");
    // Status lines go out only when a callback is set.
    const auto status = [&](const char* text, int seconds) {
        if (control.status) control.status(text, seconds);
    };
    Link link(timings, control);
    TransferResult r;
    if (!link.connect(device.ip, special ? kLuSpecialFirmwarePort : kLuNormalFirmwarePort, r)) {
        r.detail = std::string(transfer_text::cannot_connect) + " " + r.detail;
        return r;
    }
    // Files from load_firmware_image are at most 64 MiB, which fits in 32 bits.
    const auto size = static_cast<std::uint32_t>(image.bytes.size());
    if (!link.send(lu_header(size, special, ap_image)))
        return failure(FirmwareFailure::closed, "the header could not be sent");

    // The first answer may take minutes: the device erases its flash first.
    status(transfer_text::waiting_response, 0);
    // One piece's size, reused for the acknowledgements and for the status bytes.
    std::uint8_t buffer[kLuPiece];
    std::size_t got = 0;
    // Each read waits lu_second_ms and each timeout counts one second, so the defaults allow 300 ×
    // 1000 ms, five minutes, for the first answer.
    for (int second = 1;; ++second) {
        const Link::Read read = link.read_some(buffer, sizeof buffer, got, timings.lu_second_ms);
        if (read == Link::Read::ok) break;
        if (read == Link::Read::cancelled) return failure(FirmwareFailure::cancelled, "cancelled");
        if (read == Link::Read::closed) {
            TransferResult closed =
                failure(FirmwareFailure::closed, "the device closed the connection after the header");
            // Only the normal port falls back to the Lu tool.
            if (special) return closed;
            return with_fallback(device, image, control.lu_tool, "Lu download tool", closed);
        }
        if (second >= timings.lu_first_answer_waits)
            return failure(FirmwareFailure::no_answer, "no answer to the header");
        status(transfer_text::waiting_response, second);
    }
    // Only the first byte of the answer is checked.
    if (buffer[0] != kLuAck)
        return failure(FirmwareFailure::refused, "the device answered the header with 0x" +
                                                     std::to_string(buffer[0]) + " instead of 'a'");

    std::size_t sent = 0;
    if (control.progress) control.progress(0, image.bytes.size());
    while (sent < image.bytes.size()) {
        if (control.cancelled()) return failure(FirmwareFailure::cancelled, "cancelled");
        const std::size_t n = std::min(kLuPiece, image.bytes.size() - sent);
        // Each piece is copied out of the image before sending; the last piece may be shorter than
        // kLuPiece.
        std::vector<std::uint8_t> piece(image.bytes.begin() + static_cast<long>(sent),
                                        image.bytes.begin() + static_cast<long>(sent + n));
        if (!link.send(piece)) return failure(FirmwareFailure::closed, "a piece could not be sent");
        // One read per piece; its first byte must be the acknowledgement, and on failure
        // bytes_acked counts only the pieces already acknowledged.
        const Link::Read read =
            link.read_some(buffer, sizeof buffer, got, timings.reply_wait_ms * timings.reply_waits);
        if (read != Link::Read::ok) {
            TransferResult f = read_failure(read, "a piece");
            f.bytes_acked = sent;
            return f;
        }
        if (buffer[0] != kLuAck) {
            TransferResult f = failure(FirmwareFailure::bad_reply, "a piece was answered without 'a'");
            f.bytes_acked = sent;
            return f;
        }
        sent += n;
        if (control.progress) control.progress(sent, image.bytes.size());
    }

    // The device reports the erasing and the writing of its flash, each as a four-letter status;
    // they may come in one segment, split across several, or with the last piece's 'a'.
    status(transfer_text::waiting_complete, 0);
    // The bytes after the last acknowledgement's first byte may already be status text: "aS001\n"
    // leaves "S001\n" pending.
    std::string pending(reinterpret_cast<const char*>(buffer) + std::min<std::size_t>(got, 1),
                        got > 1 ? got - 1 : 0);
    enum class Status { more, erased, written, unexpected };
    // Consumes whole tokens from `pending`: "S001S0" eats "S001", keeps "S0" as a possible start
    // of the next token and gives erased; "S0" alone gives more.
    const auto consume = [&]() {
        bool erased = false;
        while (!pending.empty()) {
            // Terminators and padding between status messages mean nothing.
            if (pending[0] == '\0' || pending[0] == '\r' || pending[0] == '\n') {
                pending.erase(0, 1);
                continue;
            }
            if (pending.size() < 4) {
                const bool prefix = kLuErased.substr(0, pending.size()) == pending ||
                                    kLuWritten.substr(0, pending.size()) == pending;
                if (!prefix) return Status::unexpected;
                break;
            }
            const std::string token = pending.substr(0, 4);
            // The written status ends the wait at once; anything after it is ignored.
            if (token == kLuWritten) return Status::written;
            // An unknown token stays in `pending` so done can quote it.
            if (token != kLuErased) return Status::unexpected;
            pending.erase(0, 4);
            erased = true;
        }
        return erased ? Status::erased : Status::more;
    };
    // Turns a status into the final result, or into nothing when the wait goes on; an erase only
    // updates the status line.
    const auto done = [&](Status s) -> std::optional<TransferResult> {
        if (s == Status::written) {
            status(transfer_text::update_complete, -1);
            TransferResult ok;
            ok.code = 1;
            ok.bytes_acked = sent;
            return ok;
        }
        if (s == Status::unexpected) {
            TransferResult f =
                failure(FirmwareFailure::bad_reply, "unexpected status \"" + pending.substr(0, 16) + "\"");
            f.bytes_acked = sent;
            return f;
        }
        if (s == Status::erased) status(transfer_text::erase_complete, -1);
        return std::nullopt;
    };
    // Parsed before any further read, since both statuses may have come with the last
    // acknowledgement.
    Status s = consume();
    if (auto r = done(s)) return *r;
    int restarts = 0;
    // Each period is up to lu_period_waits reads of lu_second_ms, and only periods without an
    // erase status count: with the defaults, 5 × 60 s without one ends the wait.
    for (int period = 0; period < timings.lu_status_periods;) {
        bool restart = false;
        // A read that brings an erase status ends this period early.
        for (int second = 1; second <= timings.lu_period_waits && !restart; ++second) {
            const Link::Read read = link.read_some(buffer, sizeof buffer, got, timings.lu_second_ms);
            if (read == Link::Read::cancelled) return failure(FirmwareFailure::cancelled, "cancelled");
            if (read == Link::Read::closed) {
                TransferResult f =
                    failure(FirmwareFailure::closed, "the device closed the connection before \"S002\"");
                f.bytes_acked = sent;
                return f;
            }
            // A timeout only updates the seconds shown for the current period.
            if (read == Link::Read::timeout) {
                status(transfer_text::waiting_complete, second);
                continue;
            }
            pending.append(reinterpret_cast<const char*>(buffer), got);
            s = consume();
            if (auto r = done(s)) return *r;
            // Only a read that ends in the erased state restarts the period count.
            restart = s == Status::erased;
        }
        if (!restart) ++period;
        // "S001" starts the waiting again; a device that says nothing else is not waited for forever.
        else if (++restarts > kMaxLuRestarts)
            break;
    }
    // Reached when the periods run out or the restarts pass kMaxLuRestarts.
    TransferResult f = failure(FirmwareFailure::no_answer, "no \"S002\" from the device");
    f.bytes_acked = sent;
    return f;
}

} // namespace nw
