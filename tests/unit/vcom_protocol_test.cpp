// The virtual COM daemon's control protocol and state file: which requests are taken and which
// refused (a refused request must change nothing, so the parser is the gate), values that travel
// percent-encoded, and a state file with damaged lines keeping its good ones.
#include "vcom/vcom_protocol.h"
#include "vcom/vcom_state.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

// Verbs are upper case, and port verbs take exactly one COMn. Extra spaces between words and at
// the end are accepted. Verbs without a port leave com at 0.
TEST(VcomProtocol, TakesWellFormedRequests) {
    struct Case {
        std::string line;
        VcomVerb verb;
        int com;
    };
    const Case cases[] = {
        {"LIST", VcomVerb::list, 0},
        {"PING", VcomVerb::ping, 0},
        {"COMMIT", VcomVerb::commit, 0},
        {"ADD COM1", VcomVerb::add, 1},
        {"REMOVE COM256", VcomVerb::remove, 256},
        {"ISPORT COM17", VcomVerb::is_port, 17},
        {"AVAIL COM3", VcomVerb::is_available, 3},
        {"GET COM4", VcomVerb::get, 4},
        {"STATUS COM9", VcomVerb::status, 9},
        {"SET COM2 remote_host=198.18.1.10 remote_port=4660 connect_enabled=1", VcomVerb::set, 2},
        {"SET  COM2   restore_connection=0  ", VcomVerb::set, 2},
    };
    for (const Case& c : cases) {
        VcomRequest r;
        VcomError e;
        EXPECT_TRUE(parse_vcom_request(c.line, r, e)) << c.line << ": " << e.text;
        EXPECT_EQ(r.verb, c.verb) << c.line;
        EXPECT_EQ(r.com, c.com) << c.line;
    }
    // Keys that are not named stay empty optionals, so a patch changes only the fields the SET
    // line gives.
    VcomRequest r;
    VcomError e;
    ASSERT_TRUE(
        parse_vcom_request("SET COM2 remote_host=198.18.1.10 listen_port=65535 listen_enabled=1", r, e));
    EXPECT_EQ(r.patch.remote_host, "198.18.1.10");
    EXPECT_EQ(r.patch.listen_port, 65535);
    EXPECT_EQ(r.patch.listen_enabled, true);
    EXPECT_FALSE(r.patch.remote_port.has_value());
    EXPECT_FALSE(r.patch.connect_enabled.has_value());
    // An empty host clears it.
    ASSERT_TRUE(parse_vcom_request("SET COM2 remote_host=", r, e));
    EXPECT_EQ(r.patch.remote_host, "");
}

// Refused: a lower-case or unknown verb, a missing or extra word, COM0, COM257, a leading zero, a
// 32-character host, a host that is not four numbers, ports outside 1 to 65535 or with a leading
// zero, booleans other than 0 and 1, an unknown key, a key without '=', a broken percent escape,
// carriage returns and tabs, and an overlong line.
TEST(VcomProtocol, RefusesBadRequests) {
    const std::string cases[] = {
        "",
        "FOO",
        "list",
        "ADD",
        "ADD COM0",
        "ADD COM257",
        "ADD COM01",
        "ADD com1",
        "ADD ---",
        "ADD COM1 extra",
        "LIST COM1",
        "SET COM1",
        "SET COM1 remote_host=" + std::string(32, '1'),
        "SET COM1 remote_host=1.2.3",
        "SET COM1 remote_host=device.example",
        "SET COM1 remote_port=0",
        "SET COM1 remote_port=65536",
        "SET COM1 remote_port=080",
        "SET COM1 listen_port=-1",
        "SET COM1 listen_enabled=2",
        "SET COM1 connect_enabled=yes",
        "SET COM1 colour=blue",
        "SET COM1 remote_port",
        "SET COM1 remote_host=%4",
        "SET COM1 remote_port=4660\rREMOVE COM2",
        "ADD COM1\tx",
        "SET COM1 " + std::string(1100, 'x'),
    };
    for (const std::string& line : cases) {
        VcomRequest r;
        // Set to 77 beforehand so the check below shows that a refused parse writes nothing into
        // the request, not even the port number.
        r.com = 77;
        VcomError e;
        EXPECT_FALSE(parse_vcom_request(line, r, e)) << line;
        EXPECT_NE(e.code, 0) << line;
        EXPECT_FALSE(e.text.empty()) << line;
        EXPECT_EQ(r.com, 77) << "a refused request leaves the result alone: " << line;
    }
}

// Accepts COM1 to COM256 with no leading zero, sign or trailing text. vcom_port_name builds the
// same form back.
TEST(VcomProtocol, PortNames) {
    EXPECT_EQ(parse_vcom_port_name("COM1"), 1);
    EXPECT_EQ(parse_vcom_port_name("COM256"), 256);
    for (const char* bad :
         {"COM", "COM0", "COM257", "COM007", "COM1x", "[Disabled]", "---", "COM-1", "COM+1"})
        EXPECT_FALSE(parse_vcom_port_name(bad).has_value()) << bad;
    EXPECT_EQ(vcom_port_name(12), "COM12");
}

// An encoded value must hold no space, '=' or newline, so it stays one field. decode_value refuses
// a '%' that is not followed by two hex digits.
TEST(VcomProtocol, ValuesTravelAsOneWord) {
    for (const std::string& raw :
         {std::string(), std::string("plain"), std::string("two words=%"), std::string("\x01\n\xff", 3)}) {
        const std::string encoded = encode_value(raw);
        EXPECT_EQ(encoded.find_first_of(" =\n"), std::string::npos) << encoded;
        EXPECT_EQ(decode_value(encoded), raw);
    }
    EXPECT_FALSE(decode_value("%").has_value());
    EXPECT_FALSE(decode_value("%4").has_value());
    EXPECT_FALSE(decode_value("%zz").has_value());
    // split_fields decodes each value, and a key with nothing after '=' gives an empty value.
    const auto fields = split_fields("error=connect%20refused peer=");
    ASSERT_TRUE(fields.has_value());
    ASSERT_EQ(fields->size(), 2u);
    EXPECT_EQ((*fields)[0].second, "connect refused");
    EXPECT_EQ((*fields)[1].second, "");
}

// The config goes to field text, then to a patch, then back to a config. It also travels inside a
// SET line for COM3, and both routes must return the same config.
TEST(VcomProtocol, ConfigAndSetRoundTrip) {
    VcomPortConfig config{"198.18.1.10", 4660, 0, false, true, true};
    VcomPortPatch patch;
    VcomError e;
    ASSERT_TRUE(parse_vcom_fields(format_vcom_config(config), patch, e)) << e.text;
    VcomPortConfig back;
    patch.apply_to(back);
    EXPECT_EQ(back, config);

    VcomRequest r;
    ASSERT_TRUE(parse_vcom_request(format_vcom_set(3, patch), r, e)) << e.text;
    EXPECT_EQ(r.com, 3);
    VcomPortConfig again;
    r.patch.apply_to(again);
    EXPECT_EQ(again, config);
}

// A reply is "OK" with optional text, or "ERR" followed by a numeric code and text. ERR without a
// code, or with a non-numeric one, is refused.
TEST(VcomProtocol, Replies) {
    EXPECT_TRUE(parse_vcom_reply("OK")->ok);
    EXPECT_EQ(parse_vcom_reply("OK COM1 COM2")->text, "COM1 COM2");
    const auto err = parse_vcom_reply("ERR 2 COM5 is not a port");
    ASSERT_TRUE(err.has_value());
    EXPECT_FALSE(err->ok);
    EXPECT_EQ(err->code, 2);
    EXPECT_EQ(err->text, "COM5 is not a port");
    for (const char* bad : {"", "OKAY", "ERR", "ERR x text", "hello"})
        EXPECT_FALSE(parse_vcom_reply(bad).has_value()) << bad;
    EXPECT_EQ(format_vcom_error(22, "bad"), "ERR 22 bad");
}

// Traced: the CRLF ending on COM1 is accepted, and the comment and blank lines are skipped. COM0
// and the port 70000 are refused, so COM3 is never kept. The repeated COM1 is reported and the
// first line's values win. The bare COM4 gives a default config.
TEST(VcomState, KeepsTheGoodLinesOfADamagedFile) {
    const VcomState state =
        parse_vcom_state("# comment\n"
                         "COM1 remote_host=198.18.1.10 remote_port=4660 connect_enabled=1\r\n"
                         "\n"
                         "COM2 listen_port=4661 listen_enabled=1 restore_connection=0\n"
                         "COM0 listen_port=1\n"
                         "COM3 remote_port=70000\n"
                         "COM1 listen_enabled=1\n"
                         "garbage\n"
                         "COM4");
    ASSERT_EQ(state.ports.size(), 3u);
    EXPECT_EQ(state.ports.at(1), (VcomPortConfig{"198.18.1.10", 4660, 0, false, true, false}));
    EXPECT_EQ(state.ports.at(2), (VcomPortConfig{"", 0, 4661, true, false, false}));
    EXPECT_EQ(state.ports.at(4), VcomPortConfig{});
    EXPECT_EQ(state.problems.size(), 4u); // COM0, the port 70000, COM1 again, garbage

    // Formatting the kept ports and parsing them again must give no problems and the same map.
    std::map<int, VcomPortConfig> ports = state.ports;
    const VcomState again = parse_vcom_state(format_vcom_state(ports));
    EXPECT_TRUE(again.problems.empty());
    EXPECT_EQ(again.ports, ports);
}

} // namespace
} // namespace nw
