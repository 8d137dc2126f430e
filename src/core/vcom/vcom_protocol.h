// The control protocol of the virtual COM daemon (nodeweave-vcomd), shared by the daemon, which
// parses requests, and the workstation's redirector client, which builds them. One request per
// line, one reply line per request:
//
//   LIST                       OK COM1 COM3 ...          the mapped ports
//   ADD COMn / REMOVE COMn     OK                        create / delete a port
//   ISPORT COMn                OK 1|0                    the name is a port of the daemon
//   AVAIL COMn                 OK 1|0                    no port of this machine uses the name
//   GET COMn                   OK key=value ...          the six port fields
//   SET COMn key=value ...     OK                        change fields (any subset)
//   STATUS COMn                OK key=value ...          the live state and counters
//   COMMIT                     OK | ERR ...              make this connection's changes live now
//   PING                       OK nodeweave-vcomd 1
//
// Replies are "OK[ text]" or "ERR <errno> <text>". Changes (ADD, REMOVE, SET) are staged per
// connection and become live together at COMMIT or when the connection ends, so a port is never
// live with half of its fields set; reads on the same connection see the staged values.
//
// A request that breaks a rule (unknown verb, a name outside COM1..COM256, an unknown key, a
// host that is not a dotted IPv4 address or is longer than kMaxHostLength, a port outside
// 1..65535, a flag other than 0 or 1, a line longer than kMaxRequestLine) is refused with EINVAL
// and changes nothing. Values travel percent-encoded (see encode_value), so a status text with
// blanks stays one value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nw {

inline constexpr int kMinComNumber = 1;
inline constexpr int kMaxComNumber = 256;
inline constexpr std::size_t kMaxRequestLine = 1024;
// The list record keeps 31 characters of an address; a dotted IPv4 address needs 15.
inline constexpr std::size_t kMaxHostLength = 31;
inline constexpr const char* kVcomProtocolVersion = "1";

// The fields of one redirector port, as the automation interface names them.
struct VcomPortConfig {
    std::string remote_host; // dotted IPv4 address of the device (connect role), or empty
    std::uint16_t remote_port = 0;
    std::uint16_t listen_port = 0;
    bool listen_enabled = false;
    bool connect_enabled = false;
    bool restore_connection = false;

    bool operator==(const VcomPortConfig&) const = default;
};

// A SET's fields: each one present only when the request named it.
struct VcomPortPatch {
    std::optional<std::string> remote_host;
    std::optional<std::uint16_t> remote_port;
    std::optional<std::uint16_t> listen_port;
    std::optional<bool> listen_enabled;
    std::optional<bool> connect_enabled;
    std::optional<bool> restore_connection;

    void apply_to(VcomPortConfig& config) const;
    bool empty() const;
};

enum class VcomVerb { list, add, remove, is_port, is_available, get, set, status, commit, ping };

struct VcomRequest {
    VcomVerb verb = VcomVerb::ping;
    int com = 0; // 1..256 for the verbs that name a port
    VcomPortPatch patch;
};

// Why a request was refused: an errno value and a text.
struct VcomError {
    int code = 0;
    std::string text;
};

// "COM%d"; the number is not checked.
std::string vcom_port_name(int com);
// The number of a name "COMn" with n in 1..256 written without leading zeros ("COM1", "COM256");
// nothing for anything else, "---" and "com1" included.
std::optional<int> parse_vcom_port_name(std::string_view name);

// Parses one request line (without its line ending). Never reads outside `line`.
bool parse_vcom_request(std::string_view line, VcomRequest& request, VcomError& error);

// The six fields as "remote_host=... remote_port=... ..." (the GET reply and a state file line);
// a port number that was never set (0) is left out.
std::string format_vcom_config(const VcomPortConfig& config);
// Parses "key=value ..." as a SET request's fields, then lays them over `base`.
bool parse_vcom_fields(std::string_view text, VcomPortPatch& patch, VcomError& error);

// Request lines, built by the client.
std::string format_vcom_set(int com, const VcomPortPatch& patch);

// A value made safe for one word: bytes outside '!'..'~' and the bytes '%' and '=' become %XX.
std::string encode_value(std::string_view raw);
// The reverse; nothing for a malformed escape.
std::optional<std::string> decode_value(std::string_view encoded);

// Splits "key=value key=value" (values decoded); nothing when a word has no "=" or a bad escape.
std::optional<std::vector<std::pair<std::string, std::string>>> split_fields(std::string_view text);

// A reply line: "OK[ text]" or "ERR code text".
struct VcomReply {
    bool ok = false;
    int code = 0;     // ERR only
    std::string text; // after "OK " or after the code
};
std::optional<VcomReply> parse_vcom_reply(std::string_view line);
std::string format_vcom_ok(std::string_view text = {});
std::string format_vcom_error(int code, std::string_view text);

} // namespace nw
