/*
 * Plays the device end of a firmware upload over TCP. handle_firmware_bytes appends incoming bytes
 * to the connection's pending buffer, caps its size, and hands it to one of two parsers chosen by
 * the protocol firmware_protocol_on picked for the port: TcpFirmware for framed hex and binary
 * messages, lu_bytes for the Lu header followed by a raw stream. Both push replies into the
 * FirmwareOutcome and keep totals, the finished image and the last result in the shared
 * FirmwareLive that firmware_json reports. Fault flags in the device's firmware settings make
 * either parser refuse, mislead or drop the connection at fixed points.
 */
#include "firmware_side.h"

#include "firmware/firmware_protocol.h"
#include "firmware/intel_hex.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace nw::sim {

namespace {

// A workstation that sends this much without a whole message is not speaking the protocol.
constexpr std::size_t kMaxPending = 4 * 65536;
// The data block after which the close_midway fault drops the connection.
constexpr std::uint64_t kCloseMidwayBlock = 3;

// The text is sent with a terminating NUL as the payload, param 0.
std::vector<std::uint8_t> text_payload_reply(std::uint16_t code, const std::string& text) {
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    payload.push_back(0);
    return fw_message(code, 0, payload.data(), payload.size());
}

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// The image as the hex blocks laid it out, from its lowest address, gaps as erased flash.
bool flatten_hex(const std::map<std::uint32_t, std::vector<std::uint8_t>>& data, std::uint32_t& start,
                 std::vector<std::uint8_t>& out) {
    // std::map is ordered by key, so the first entry gives the lowest address as the image start.
    if (data.empty()) return false;
    start = data.begin()->first;
    std::uint32_t end = start;
    for (const auto& [at, bytes] : data)
        end = std::max<std::uint32_t>(end, at + static_cast<std::uint32_t>(bytes.size()));
    // Example: blocks at 0x100 (16 bytes) and 0x200 (8 bytes) give start 0x100 and a 0x108-byte
    // image with 0x110..0x1FF left as 0xFF; a span over twice kHexAddressLimit is refused instead
    // of allocated.
    if (end - start > 2 * kHexAddressLimit) return false;
    out.assign(end - start, 0xFF);
    for (const auto& [at, bytes] : data)
        std::copy(bytes.begin(), bytes.end(), out.begin() + (at - start));
    return true;
}

class TcpFirmware {
  public:
    // Holds only references, so it lives for a single call of handle_firmware_bytes and keeps all
    // its state in the connection and live records.
    TcpFirmware(const SimDevice& d, FirmwareLive& live, FirmwareConnection& c, FirmwareOutcome& out)
        : d_(d), f_(d.firmware.faults), live_(live), c_(c), out_(out) {}

    // Handles every whole message in the pending bytes.
    void run() {
        // Stops as soon as a handler asks to close or reset, leaving any later bytes unread.
        while (!out_.close && !out_.reset) {
            // An incomplete message is left in pending for the next call.
            if (c_.pending.size() < 2) return;
            const std::uint16_t code = get_u16le(c_.pending.data());
            // The hex-mode end message has no param or length: its ranges follow the code.
            if (code == FW_END && c_.protocol == FirmwareProtocol::tcp_hex) {
                if (c_.pending.size() < 2 + 8) return;
                const std::size_t ranges = (c_.pending.size() - 2) / 8;
                std::vector<FwRange> r;
                for (std::size_t i = 0; i < ranges; ++i)
                    r.push_back(
                        {get_u32le(c_.pending.data() + 2 + 8 * i), get_u32le(c_.pending.data() + 6 + 8 * i)});
                consume(2 + 8 * ranges);
                hex_end(r);
                continue;
            }
            if (c_.pending.size() < kFwHeaderSize) return;
            const FwHeader h = read_fw_header(c_.pending.data());
            const bool hex_block = code == FW_DATA && c_.protocol == FirmwareProtocol::tcp_hex;
            // Hex data blocks carry a 2-byte sum after the payload that the header's length does
            // not count.
            const std::size_t whole = kFwHeaderSize + h.length + (hex_block ? 2 : 0);
            if (c_.pending.size() < whole) return;
            std::vector<std::uint8_t> payload(c_.pending.begin() + kFwHeaderSize,
                                              c_.pending.begin() +
                                                  static_cast<long>(kFwHeaderSize + h.length));
            std::uint16_t sum = 0;
            if (hex_block) sum = get_u16le(c_.pending.data() + kFwHeaderSize + h.length);
            // The message is consumed before it is handled, so a handler never sees it again in
            // pending.
            consume(whole);
            message(h, payload, sum);
        }
    }

  private:
    void consume(std::size_t n) {
        c_.pending.erase(c_.pending.begin(), c_.pending.begin() + static_cast<long>(n));
    }
    void reply(std::vector<std::uint8_t> m) { out_.replies.push_back(std::move(m)); }

    void message(const FwHeader& h, const std::vector<std::uint8_t>& payload, std::uint16_t sum) {
        switch (h.code) {
        case FW_HELLO:
            if (f_.refuse) {
                reply(fw_message(FW_REPLY_REFUSED, 0));
                return;
            }
            c_.hello = true;
            reply(
                fw_message(d_.firmware.login && !c_.logged_in ? FW_REPLY_LOGIN_REQUIRED : FW_REPLY_READY, 0));
            return;
        case FW_LOGIN: {
            // The login text runs to the first NUL or the payload's end.
            const std::string text(payload.begin(), std::find(payload.begin(), payload.end(), 0));
            const std::string expected = d_.user + " " + d_.password;
            if (f_.reject_login || text != expected) {
                // A wrong login is still answered with the ready code, carrying the failure text;
                // only logged_in stays false.
                reply(text_payload_reply(FW_REPLY_READY, "Username or password incorrect"));
                return;
            }
            c_.logged_in = true;
            reply(text_payload_reply(FW_REPLY_READY, "Login OK, Model " + d_.model));
            return;
        }
        case FW_MAGIC: {
            ++live_.magic_checks;
            if (f_.refuse) {
                reply(fw_message(FW_REPLY_REFUSED, 0));
                return;
            }
            std::string magic = d_.firmware.magic;
            // The wrong_magic fault sends a different string built from the first 10 characters of
            // the real one.
            if (f_.wrong_magic) magic = "OTHER-" + magic.substr(0, 10);
            reply(fw_message(FW_REPLY_MAGIC_EXPECTED, 0, reinterpret_cast<const std::uint8_t*>(magic.data()),
                             magic.size()));
            return;
        }
        // Cancel marks the upload finished and drops gathered data without sending a reply.
        case FW_CANCEL:
            ++live_.cancelled;
            c_.finished = true;
            live_.last_end = "cancelled";
            c_.hex_data.clear();
            c_.bytes.clear();
            return;
        case FW_DATA:
            data(h, payload, sum);
            return;
        case FW_END:
            binary_end(h.param);
            return;
        default:
            reply(fw_message(FW_REPLY_REFUSED, 0));
            return;
        }
    }

    void data(const FwHeader& h, const std::vector<std::uint8_t>& payload, std::uint16_t sum) {
        // Data needs a hello (and the login where one is asked for).
        if (!c_.hello || (d_.firmware.login && !c_.logged_in)) {
            reply(fw_message(FW_REPLY_REFUSED, 0));
            return;
        }
        // Counted before the close_midway check, so the dropped block is included in both totals.
        ++c_.blocks;
        ++live_.blocks;
        // With close_midway the third data block resets the connection instead of being
        // acknowledged.
        if (f_.close_midway && c_.blocks == kCloseMidwayBlock) {
            out_.reset = true;
            return;
        }
        if (c_.protocol == FirmwareProtocol::tcp_hex) {
            // A block whose sum is wrong is not acknowledged.
            if (fw_block_sum(payload.data(), payload.size()) != sum) {
                reply(fw_message(FW_REPLY_REFUSED, h.param));
                return;
            }
            // Blocks are keyed by the linear address of their param; a block with the same address
            // is appended after the earlier one.
            std::vector<std::uint8_t>& at = c_.hex_data[hex_linear(h.param)];
            at.insert(at.end(), payload.begin(), payload.end());
        } else {
            // Binary blocks are written at their offset in the file.
            if (c_.bytes.size() < h.param + payload.size()) c_.bytes.resize(h.param + payload.size(), 0);
            std::copy(payload.begin(), payload.end(), c_.bytes.begin() + h.param);
        }
        reply(fw_message(FW_REPLY_RECEIVED, h.param, nullptr, 0));
        // The echo carries the block's length in its header.
        put_u16le(out_.replies.back().data() + 6, h.length);
    }

    // Sets finished first, so a later close of this connection is not counted as incomplete.
    void finish(bool good, const std::string& why, const char* mode, std::vector<std::uint8_t> image,
                std::uint32_t start) {
        c_.finished = true;
        if (!good) {
            ++live_.rejected;
            live_.last_end = "aborted: " + why;
            reply(text_payload_reply(FW_REPLY_END_TEXT, "Abort: " + why));
            return;
        }
        // The reject_image fault applies only to an image that passed its own checks.
        if (f_.reject_image) {
            ++live_.rejected;
            live_.last_end = "aborted: image rejected";
            reply(text_payload_reply(FW_REPLY_END_TEXT, "Abort: the image is not for this model"));
            return;
        }
        ++live_.completed;
        live_.mode = mode;
        live_.image = std::move(image);
        live_.image_start = start;
        live_.last_end = "completed";
        // With close_at_end the image is stored and counted as completed, but the connection is
        // dropped instead of sending the final reply.
        if (f_.close_at_end) {
            out_.reset = true;
            return;
        }
        reply(fw_message(FW_REPLY_RECEIVED, 0));
    }

    void hex_end(const std::vector<FwRange>& ranges) {
        std::uint32_t start = 0;
        std::vector<std::uint8_t> image;
        // No hex blocks received means there is no image to finish.
        if (!flatten_hex(c_.hex_data, start, image)) return finish(false, "no data", "hex", {}, 0);
        // The summary must say what the blocks covered.
        const FwRange& r = ranges.front();
        if (hex_linear(r.start) != start || r.length != image.size())
            return finish(false, "the range does not match the blocks", "hex", {}, 0);
        finish(true, "", "hex", std::move(image), start);
    }

    void binary_end(std::uint32_t size) {
        // A zero size or one that differs from the received byte count aborts the upload.
        if (c_.bytes.size() != size || size == 0) return finish(false, "size mismatch", "binary", {}, 0);
        finish(true, "", "binary", c_.bytes, 0);
    }

    const SimDevice& d_;
    const SimFirmwareFaults& f_;
    FirmwareLive& live_;
    FirmwareConnection& c_;
    FirmwareOutcome& out_;
};

// First waits for and checks the fixed header, then treats every later byte as image data.
void lu_bytes(const SimDevice& d, FirmwareLive& live, FirmwareConnection& c, FirmwareOutcome& out) {
    const SimFirmwareFaults& f = d.firmware.faults;
    const bool special = c.protocol == FirmwareProtocol::lu_special;
    if (!c.lu_header) {
        const std::size_t size = special ? kLuSpecialHeaderSize : kLuNormalHeaderSize;
        if (c.pending.size() < size) return;
        // 36 % size keeps the index inside the header whatever its size; the kind byte only
        // affects the expected header for Lu_Special.
        const auto expected =
            lu_header(get_u32le(c.pending.data() + 32), special, c.pending[36 % size] == kLuApImage);
        // The fixed texts (and, for Lu_Special, the kind letter and its zero padding) must be right.
        const bool kind_ok = !special || c.pending[36] == kLuApImage || c.pending[36] == kLuKernelImage;
        // Any mismatch in the first 32 bytes, a wrong kind, or nonzero padding resets the
        // connection without a reply.
        if (!kind_ok || !std::equal(expected.begin(), expected.begin() + 32, c.pending.begin()) ||
            (special && (c.pending[37] || c.pending[38] || c.pending[39]))) {
            out.reset = true;
            return;
        }
        c.lu_size = get_u32le(c.pending.data() + 32);
        c.lu_kind = special ? static_cast<char>(c.pending[36]) : 0;
        c.lu_header = true;
        c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<long>(size));
        if (f.lu_close_after_header) {
            out.reset = true;
            return;
        }
        // "a" accepts the header; with lu_refuse_header "b" is sent and the connection closed.
        out.replies.push_back(bytes_of(f.lu_refuse_header ? "b" : "a"));
        if (f.lu_refuse_header) out.close = true;
        return;
    }
    // Pieces of 512 bytes, the last one shorter, each acknowledged once it is whole.
    c.bytes.insert(c.bytes.end(), c.pending.begin(), c.pending.end());
    c.pending.clear();
    // More bytes than the header announced resets the connection.
    if (c.bytes.size() > c.lu_size) {
        out.reset = true; // more than the header announced
        return;
    }
    // Example: lu_size 1300 with 1100 bytes received acknowledges at 512 and 1024, then waits
    // until byte 1300 to acknowledge the 276-byte last piece.
    while (c.lu_acked < c.lu_size &&
           c.bytes.size() >= std::min<std::size_t>(c.lu_acked + kLuPiece, c.lu_size)) {
        c.lu_acked = std::min<std::size_t>(c.lu_acked + kLuPiece, c.lu_size);
        ++c.blocks;
        ++live.blocks;
        if (f.close_midway && c.blocks == kCloseMidwayBlock) {
            out.reset = true;
            return;
        }
        out.replies.push_back(bytes_of("a"));
    }
    // The finished flag keeps the two closing texts and the completed count from repeating on
    // later calls.
    if (c.lu_acked == c.lu_size && !c.finished) {
        c.finished = true;
        out.replies.push_back(bytes_of(kLuErased));
        out.replies.push_back(bytes_of(kLuWritten));
        ++live.completed;
        live.mode = "lu";
        live.image = c.bytes;
        live.image_start = 0;
        live.lu_kind = c.lu_kind;
        live.last_end = "completed";
    }
}

} // namespace

bool firmware_protocol_on(const SimDevice& d, std::uint16_t port, FirmwareProtocol& protocol) {
    // The common port serves both Normal and zema family devices; zema devices use the binary
    // form, Normal ones the hex form.
    if (port == kFirmwarePort && (d.config_type == "Normal" || d.zema_family())) {
        protocol = d.zema_family() ? FirmwareProtocol::tcp_binary : FirmwareProtocol::tcp_hex;
        return true;
    }
    if (port == kLuNormalFirmwarePort && d.config_type == "Lu_Normal") {
        protocol = FirmwareProtocol::lu_normal;
        return true;
    }
    if (port == kLuSpecialFirmwarePort && d.config_type == "Lu_Special") {
        protocol = FirmwareProtocol::lu_special;
        return true;
    }
    return false;
}

FirmwareOutcome handle_firmware_bytes(const SimDevice& device, FirmwareLive& live, FirmwareConnection& c,
                                      const std::uint8_t* data, std::size_t length) {
    FirmwareOutcome out;
    // Counted once per connection, on its first non-empty data.
    if (!c.counted && length > 0) {
        c.counted = true;
        ++live.connections;
    }
    c.pending.insert(c.pending.end(), data, data + length);
    // Checked after appending, so a connection is reset even in the middle of a message once
    // pending passes the limit.
    if (c.pending.size() > kMaxPending) {
        out.reset = true;
        return out;
    }
    if (c.protocol == FirmwareProtocol::lu_normal || c.protocol == FirmwareProtocol::lu_special)
        lu_bytes(device, live, c, out);
    else
        TcpFirmware(device, live, c, out).run();
    return out;
}

void firmware_connection_closed(FirmwareLive& live, FirmwareConnection& c) {
    // A connection that only checked the magic string, or only was probed, sent no image.
    if (!c.finished && c.blocks > 0) {
        ++live.incomplete;
        live.last_end = "incomplete";
    }
    // Marking finished keeps a second close of the same connection from counting it again.
    c.finished = true;
}

// A zero lu_kind is reported as an empty string.
nlohmann::json firmware_json(const FirmwareLive& l) {
    return nlohmann::json{{"connections", l.connections},
                          {"completed", l.completed},
                          {"cancelled", l.cancelled},
                          {"incomplete", l.incomplete},
                          {"rejected", l.rejected},
                          {"magic_checks", l.magic_checks},
                          {"blocks", l.blocks},
                          {"mode", l.mode},
                          {"image_size", l.image.size()},
                          {"image_start", l.image_start},
                          {"lu_kind", l.lu_kind ? std::string(1, l.lu_kind) : ""},
                          {"last_end", l.last_end}};
}

} // namespace nw::sim
