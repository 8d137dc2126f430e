/*
 * Parses and builds the lines of the daemon's control protocol. A request line is checked for
 * length and control bytes, then split into blank-separated words by next_word. Its verb is
 * matched against a table, then its COM name is read, and then either its SET fields or the
 * absence of further words is checked. Every refusal fills VcomError with EINVAL through refuse.
 * Field values pass through encode_value and decode_value, so a field word never holds a blank.
 * Replies are built by format_vcom_ok and format_vcom_error and read back by parse_vcom_reply.
 */
#include "vcom/vcom_protocol.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>

namespace nw {

namespace {

// Repeated keys are accepted (the last one wins), so this cap, not the number of distinct keys,
// bounds how many field words one line may carry.
constexpr std::size_t kMaxFields = 16;

// Skips leading blanks, returns the word up to the next blank and leaves `rest` starting at that
// blank. An empty result means the text is used up; only ' ' separates words.
std::string_view next_word(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const std::size_t end = rest.find(' ');
    std::string_view word = rest.substr(0, end);
    // `end` is npos for the last word; removing rest.size() then empties `rest`.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return word;
}

bool refuse(VcomError& error, std::string text) {
    error = VcomError{EINVAL, std::move(text)};
    return false;
}

// Accepts plain decimal only, without sign or leading zero: "80" gives 80, while "080", "0", "+80"
// and "65536" give nothing.
std::optional<std::uint16_t> parse_tcp_port(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || text.front() == '0')
        return {};
    if (value < 1 || value > 65535) return {};
    return static_cast<std::uint16_t>(value);
}

std::optional<bool> parse_flag(std::string_view text) {
    if (text == "1") return true;
    if (text == "0") return false;
    return {};
}

bool valid_host(std::string_view host) {
    if (host.empty()) return true;
    if (host.size() > kMaxHostLength) return false;
    const std::string copy(host);
    in_addr a{};
    return ::inet_pton(AF_INET, copy.c_str(), &a) == 1;
}

// Value 0 to 15 for a hex digit of either case, -1 for anything else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

// Only the fields the patch names overwrite the config; the others keep their current values,
// which is how SET changes a subset.
void VcomPortPatch::apply_to(VcomPortConfig& config) const {
    if (remote_host) config.remote_host = *remote_host;
    if (remote_port) config.remote_port = *remote_port;
    if (listen_port) config.listen_port = *listen_port;
    if (listen_enabled) config.listen_enabled = *listen_enabled;
    if (connect_enabled) config.connect_enabled = *connect_enabled;
    if (restore_connection) config.restore_connection = *restore_connection;
}

bool VcomPortPatch::empty() const {
    return !remote_host && !remote_port && !listen_port && !listen_enabled && !connect_enabled &&
           !restore_connection;
}

std::string vcom_port_name(int com) {
    return "COM" + std::to_string(com);
}

// A length of 4 to 6 allows one to three digits. The leading-zero test refuses "COM0" and "COM01",
// and the range test refuses "COM257". digits is never empty here.
std::optional<int> parse_vcom_port_name(std::string_view name) {
    if (name.size() < 4 || name.size() > 6 || name.substr(0, 3) != "COM") return {};
    const std::string_view digits = name.substr(3);
    if (digits.front() == '0') return {};
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return {};
    if (value < kMinComNumber || value > kMaxComNumber) return {};
    return value;
}

std::string encode_value(std::string_view raw) {
    // Printable ASCII other than '%' and '=' passes through; every other byte becomes '%' and two
    // uppercase hex digits, e.g. a blank becomes "%20" and "a=b" becomes "a%3Db".
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > ' ' && c < 0x7F && c != '%' && c != '=') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// Bytes other than '%' are copied as they are; each '%' must be followed by two hex digits of
// either case, so "%4" at the end or "%G1" gives nothing.
std::optional<std::string> decode_value(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            out.push_back(encoded[i]);
            continue;
        }
        // Counts the bytes from the '%' onward; fewer than three means the escape is cut off.
        if (encoded.size() - i < 3) return {};
        const int hi = hex_digit(encoded[i + 1]);
        const int lo = hex_digit(encoded[i + 2]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return out;
}

std::optional<std::vector<std::pair<std::string, std::string>>> split_fields(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string_view rest = text;
    // Ends at the first empty word, which next_word returns only once the text is used up, so an
    // empty text gives an empty list.
    for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest)) {
        const std::size_t eq = word.find('=');
        // Splits at the first '=': "a=b=c" has key "a" and value "b=c". A word without '=' or with
        // an empty key ("=1") fails the whole split, while an empty value ("remote_host=") is
        // allowed.
        if (eq == std::string_view::npos || eq == 0) return {};
        auto value = decode_value(word.substr(eq + 1));
        if (!value) return {};
        out.emplace_back(std::string(word.substr(0, eq)), std::move(*value));
    }
    return out;
}

// Builds into a local patch and hands it over only when every field passed, so a refused line
// leaves the caller's patch as it was.
bool parse_vcom_fields(std::string_view text, VcomPortPatch& patch, VcomError& error) {
    auto fields = split_fields(text);
    if (!fields) return refuse(error, "fields must be key=value words");
    if (fields->size() > kMaxFields) return refuse(error, "too many fields");
    VcomPortPatch out;
    for (const auto& [key, value] : *fields) {
        if (key == "remote_host") {
            if (value.size() > kMaxHostLength) return refuse(error, "remote_host longer than 31 characters");
            if (!valid_host(value)) return refuse(error, "remote_host must be a dotted IPv4 address");
            out.remote_host = value;
        } else if (key == "remote_port" || key == "listen_port") {
            const auto port = parse_tcp_port(value);
            if (!port) return refuse(error, key + " must be 1 to 65535");
            (key == "remote_port" ? out.remote_port : out.listen_port) = *port;
        } else if (key == "listen_enabled" || key == "connect_enabled" || key == "restore_connection") {
            const auto flag = parse_flag(value);
            if (!flag) return refuse(error, key + " must be 0 or 1");
            (key == "listen_enabled"    ? out.listen_enabled
             : key == "connect_enabled" ? out.connect_enabled
                                        : out.restore_connection) = *flag;
        } else {
            // The key is cut to 32 bytes and encoded, so the error text stays short and on one
            // line whatever key arrived.
            return refuse(error, "unknown field " + encode_value(key.substr(0, 32)));
        }
    }
    patch = std::move(out);
    return true;
}

bool parse_vcom_request(std::string_view line, VcomRequest& request, VcomError& error) {
    // Length and control bytes are refused before any splitting, so a tab or a stray carriage
    // return never reaches the word parser.
    if (line.size() > kMaxRequestLine) return refuse(error, "request line too long");
    for (const char c : line)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F)
            return refuse(error, "control character in request");
    std::string_view rest = line;
    const std::string_view verb = next_word(rest);
    VcomRequest out;
    struct Verb {
        std::string_view word;
        VcomVerb verb;
        bool named;
    };
    static constexpr Verb kVerbs[] = {
        {"LIST", VcomVerb::list, false},
        {"ADD", VcomVerb::add, true},
        {"REMOVE", VcomVerb::remove, true},
        {"ISPORT", VcomVerb::is_port, true},
        {"AVAIL", VcomVerb::is_available, true},
        {"GET", VcomVerb::get, true},
        {"SET", VcomVerb::set, true},
        {"STATUS", VcomVerb::status, true},
        {"COMMIT", VcomVerb::commit, false},
        {"PING", VcomVerb::ping, false},
    };
    const Verb* found = nullptr;
    // Matching is exact and case-sensitive: "list" is an unknown request.
    for (const Verb& v : kVerbs)
        if (v.word == verb) found = &v;
    if (found == nullptr) return refuse(error, "unknown request " + encode_value(verb.substr(0, 32)));
    out.verb = found->verb;
    // Verbs marked as named need a COM name as their second word; a missing word is empty and
    // fails parse_vcom_port_name.
    if (found->named) {
        const std::string_view name = next_word(rest);
        const auto com = parse_vcom_port_name(name);
        if (!com) return refuse(error, "port name must be COM1 to COM256");
        out.com = *com;
    }
    // Only SET takes more words, and they must name at least one field, so "SET COM3" alone is
    // refused. Every other verb must end after its name, or after the verb itself.
    if (out.verb == VcomVerb::set) {
        if (!parse_vcom_fields(rest, out.patch, error)) return false;
        if (out.patch.empty()) return refuse(error, "SET names no field");
    } else {
        if (!next_word(rest).empty()) return refuse(error, "unexpected words after the request");
    }
    // Assigned only on success, so a refused line leaves `request` unchanged.
    request = std::move(out);
    return true;
}

// The host is always written, even when empty, as "remote_host=", which split_fields reads back as
// an empty value.
std::string format_vcom_config(const VcomPortConfig& c) {
    // A port number of 0 (never set) is left out: on the wire a port is 1 to 65535.
    std::string out = "remote_host=" + encode_value(c.remote_host);
    if (c.remote_port != 0) out += " remote_port=" + std::to_string(c.remote_port);
    if (c.listen_port != 0) out += " listen_port=" + std::to_string(c.listen_port);
    out += " listen_enabled=" + std::string(c.listen_enabled ? "1" : "0");
    out += " connect_enabled=" + std::string(c.connect_enabled ? "1" : "0");
    out += " restore_connection=" + std::string(c.restore_connection ? "1" : "0");
    return out;
}

// Writes only the fields the patch names, in a fixed order, each value in the form
// parse_vcom_fields accepts.
std::string format_vcom_set(int com, const VcomPortPatch& p) {
    std::string out = "SET " + vcom_port_name(com);
    if (p.remote_host) out += " remote_host=" + encode_value(*p.remote_host);
    if (p.remote_port) out += " remote_port=" + std::to_string(*p.remote_port);
    if (p.listen_port) out += " listen_port=" + std::to_string(*p.listen_port);
    if (p.listen_enabled) out += " listen_enabled=" + std::string(*p.listen_enabled ? "1" : "0");
    if (p.connect_enabled) out += " connect_enabled=" + std::string(*p.connect_enabled ? "1" : "0");
    if (p.restore_connection) out += " restore_connection=" + std::string(*p.restore_connection ? "1" : "0");
    return out;
}

// "OK" alone or "OK text" is a success, with the text kept exactly as sent. Otherwise the line
// must be "ERR", a decimal code and the text; "OKAY" or "ERR x" give nothing.
std::optional<VcomReply> parse_vcom_reply(std::string_view line) {
    VcomReply reply;
    if (line == "OK") {
        reply.ok = true;
        return reply;
    }
    if (line.substr(0, 3) == "OK ") {
        reply.ok = true;
        reply.text = std::string(line.substr(3));
        return reply;
    }
    if (line.substr(0, 4) != "ERR ") return {};
    std::string_view rest = line.substr(4);
    const std::string_view code = next_word(rest);
    int value = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    // from_chars on an int also takes a minus sign, so "ERR -5 x" gives code -5.
    if (ec != std::errc() || end != code.data() + code.size() || code.empty()) return {};
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    reply.code = value;
    reply.text = std::string(rest);
    return reply;
}

std::string format_vcom_ok(std::string_view text) {
    return text.empty() ? std::string("OK") : "OK " + std::string(text);
}

// With an empty text the line ends in a blank; parse_vcom_reply strips it and returns an empty
// text.
std::string format_vcom_error(int code, std::string_view text) {
    return "ERR " + std::to_string(code) + " " + std::string(text);
}

} // namespace nw
