#include "config/record_framing.h"

#include <cstring>

namespace nw {

bool RecordWriter::room(std::size_t n) {
    if (!ok_ || size_ - used_ < n || used_ > size_) ok_ = false;
    return ok_;
}

RecordWriter& RecordWriter::begin(std::uint8_t code) {
    if (room(4)) {
        buffer_[used_++] = kIac;
        buffer_[used_++] = kSb;
        buffer_[used_++] = kComPortOption;
        buffer_[used_++] = code;
    }
    return *this;
}

RecordWriter& RecordWriter::u8(std::uint8_t value) {
    if (room(1)) buffer_[used_++] = value;
    return *this;
}

RecordWriter& RecordWriter::u16_le(std::uint16_t value) {
    if (room(2)) {
        buffer_[used_++] = static_cast<std::uint8_t>(value);
        buffer_[used_++] = static_cast<std::uint8_t>(value >> 8);
    }
    return *this;
}

RecordWriter& RecordWriter::u32_be(std::uint32_t value) {
    if (room(4))
        for (int shift = 24; shift >= 0; shift -= 8)
            buffer_[used_++] = static_cast<std::uint8_t>(value >> shift);
    return *this;
}

RecordWriter& RecordWriter::bytes(const std::uint8_t* data, std::size_t length) {
    if (length > 0 && room(length)) {
        std::memcpy(buffer_ + used_, data, length);
        used_ += length;
    }
    return *this;
}

RecordWriter& RecordWriter::text(std::string_view text) {
    return bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

namespace {

// The link data after the mode byte: the short form (8 bytes) or the mode's extended layout. A
// device's extended server and client replies carry one byte more; a UDP layout holds whole
// destination groups, as many as the 256 bytes the workstation keeps of it.
bool link_data_fits(bool reply, std::uint8_t mode, std::size_t d) {
    switch (mode) {
    case LINK_TCP_SERVER:
        return d == 8 || d == (reply ? 12u : 11u);
    case LINK_TCP_CLIENT:
        return d == 8 || d == (reply ? 14u : 13u);
    case LINK_UDP:
        return d == 8 || (d >= 13 && d <= 255 && (d - 2) % 11 == 0);
    case LINK_UDP_TWO_LAN:
        return d == 26;
    case LINK_QUERY_TCP_SERVER:
    case LINK_QUERY_TCP_CLIENT:
    case LINK_QUERY_UDP:
        return reply || d == 0;
    default:
        return true; // no layout known
    }
}

// A text item: the item code, then (not in a get) the text and its zero byte.
bool text_item_fits(bool reply, const std::uint8_t* p, std::size_t n) {
    if (n == 0) return reply; // a bare reply code answers some password changes
    if (n == 1) return !reply;
    return p[n - 1] == 0;
}

} // namespace

bool payload_length_fits(std::uint8_t code, const std::uint8_t* p, std::size_t n) {
    const bool reply = code >= kReplyOffset;
    const std::uint8_t request = reply ? static_cast<std::uint8_t>(code - kReplyOffset) : code;
    switch (request) {
    case CFG_LOGIN:
        return reply ? n == 1 : true; // the status letter; the password's length is its own
    case CFG_BAUD:
        return n == 4;
    case CFG_DATA_SIZE:
    case CFG_PARITY:
    case CFG_STOP_SIZE:
    case CFG_FLOW_CONTROL:
    case CFG_LAN_PORT:
    case CFG_VIRTUAL_COM:
    case CFG_APPLY_NETWORK:
    case CFG_INTERFACE_TYPE:
    case CFG_INTERFACE_CAPS:
    case CFG_SELECT_PORT:
    case CFG_KEEP_BUFFER:
        return n == 1;
    case CFG_NS_DELIMITER:
    case CFG_SN_DELIMITER:
        return n == 10 || (!reply && n == 1); // a get sends one zero byte
    case CFG_NETWORK_VALUE:
        return n == 5;
    case CFG_TEXT_ITEM:
        return text_item_fits(reply, p, n);
    case CFG_LINK_MODE:
        return n == 0 || link_data_fits(reply, p[0], n - 1);
    case CFG_EXTRA_WORD:
        return n == 2;
    case CFG_GET_ALL:
        return reply || n == 0;
    case CFG_NS_DELIMITER_OLD:
    case CFG_SN_DELIMITER_OLD:
        return n == 3;
    default:
        return true;
    }
}

std::size_t find_payload_end(const std::uint8_t* b, std::size_t n, std::size_t code_at) {
    if (b == nullptr || code_at >= n) return kNoRecordEnd;
    const std::uint8_t code = b[code_at];
    const std::size_t start = code_at + 1;
    for (std::size_t e = start; e + 1 < n; ++e) {
        if (b[e] != kIac || b[e + 1] != kSe) continue;
        if (!payload_length_fits(code, b + start, e - start)) continue;
        if (e + 2 == n || b[e + 2] == kIac) return e;
    }
    return kNoRecordEnd;
}

std::size_t unfinished_tail(const std::uint8_t* b, std::size_t n) {
    if (b == nullptr) return 0;
    std::size_t whole = 0; // just past the last whole record
    std::size_t i = 0;
    while (i + 1 < n) {
        if (b[i] == kIac && b[i + 1] == kSb) {
            if (i + 3 >= n) break; // the code has not arrived
            if (b[i + 2] == kComPortOption) {
                const std::size_t end = find_payload_end(b, n, i + 3);
                if (end == kNoRecordEnd) break; // its end is still coming
                whole = end + 2;
                i = whole;
                continue;
            }
        } else if (b[i] == kIac && b[i + 1] == kSe) {
            whole = i + 2; // the end of something that did not start as a record here
            i = whole;
            continue;
        }
        ++i;
    }
    return n - whole;
}

RecordWriter& RecordWriter::end() {
    if (room(2)) {
        buffer_[used_++] = kIac;
        buffer_[used_++] = kSe;
    }
    return *this;
}

} // namespace nw
