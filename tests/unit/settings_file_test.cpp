// Settings files: the hand-written files of both families read field by field and written back
// byte for byte, round trips of every delimiter layout and link mode, the keys a port leaves out,
// and the files the reader refuses (naming the key).
#include "settingsfile/settings_file.h"
#include "settings_compare.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace nw {
namespace {

namespace fs = std::filesystem;
using testing::info_differences;
using testing::port_differences;

// The catalog is loaded once, on first use, from the capability file in the source tree and is
// shared by every test below.
const ModelCatalog& catalog() {
    static const ModelCatalog c(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    return c;
}

// Reads in binary mode so byte comparisons see line endings and trailing blanks exactly as
// written.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // Each test gets its own fresh directory from mkdtemp, and TearDown removes it with everything
    // in it.
    void SetUp() override {
        std::string templ = (fs::path(::testing::TempDir()) / "nwx_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes the text unchanged in binary mode, so embedded NUL bytes and a missing final newline
    // reach the reader exactly as given.
    fs::path file(const std::string& name, const std::string& text) const {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path dir_;
};

// Netmask and gateway get fixed values; the other info fields stay zero unless a caller sets them.
DeviceInfo info_of(const char* model, const char* ip, int ports) {
    DeviceInfo i{};
    put_bounded_text(i.model, sizeof i.model, model);
    i.ip = *parse_ipv4(ip);
    i.netmask = *parse_ipv4("255.255.255.0");
    i.gateway = *parse_ipv4("198.18.0.1");
    i.ports = static_cast<std::uint8_t>(ports);
    return i;
}

// Returns a plain serial port in which every other setting, including link mode and link data, is
// zero.
PortSettings serial(const char* alias, std::uint32_t baud) {
    PortSettings s{};
    put_bounded_text(s.alias, sizeof s.alias, alias);
    s.type = 1;
    s.baud = baud;
    s.data_bits = 8;
    s.parity = 1;
    s.stop_bits = 1;
    s.flow_control = 1;
    return s;
}

// Stores the value little-endian: 4001 (0x0FA1) becomes 0xA1 followed by 0x0F.
void put_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put_ip(std::uint8_t* p, const char* ip) {
    const auto o = ipv4_octets(*parse_ipv4(ip));
    std::copy(o.begin(), o.end(), p);
}

// What the hand-written common file holds.
SettingsFile common_file() {
    // Builds four ports, one for each link mode from 1 to 4. The first three use the old delimiter
    // fields and the fourth uses the new layout, so the golden file covers each.
    SettingsFile f{info_of("NS-2104", "198.18.7.10", 4), {}};
    f.info.netmask = *parse_ipv4("255.255.0.0");
    put_bounded_text(f.info.snmp_name, sizeof f.info.snmp_name, "press-line");
    put_bounded_text(f.info.snmp_contact, sizeof f.info.snmp_contact, "ops");
    put_bounded_text(f.info.snmp_location, sizeof f.info.snmp_location, "hall 1");
    PortSettings p1 = serial("scale", 19200);
    p1.sn_delim_kind = 2;
    p1.sn_delim_value = 0x0D00;
    p1.keep_serial_buffer = 1;
    p1.link_mode = 1;
    p1.link_port = 4001;
    p1.filter_ip = 1;
    p1.link_ip = *parse_ipv4("198.18.0.5");
    p1.virtual_com = 1;
    PortSettings p2 = serial("", 9600);
    p2.type = 2;
    p2.data_bits = 7;
    p2.parity = 3;
    p2.stop_bits = 2;
    p2.flow_control = 2;
    p2.sn_delim_kind = 3;
    p2.sn_delim_value = 0x0D0A;
    p2.keep_serial_buffer = 2;
    p2.link_mode = 2;
    p2.link_ip = *parse_ipv4("198.18.0.1");
    p2.link_port = 5001;
    p2.virtual_com = 2;
    PortSettings p3 = serial("udp", 38400);
    p3.type = 3;
    p3.parity = 2;
    p3.flow_control = 3;
    p3.sn_delim_kind = 1;
    p3.sn_delim_value = 20;
    p3.keep_serial_buffer = 1;
    p3.link_mode = 3;
    p3.udp_local_port = 4003;
    p3.link_ip = *parse_ipv4("198.18.0.1");
    p3.link_port = 5002;
    p3.virtual_com = 2;
    PortSettings p4 = serial("twolan", 115200);
    p4.new_delimiter = 1;
    p4.sn_flags = 7;
    p4.sn_timer = 50;
    p4.sn_len = 2;
    p4.sn_char1 = 0x0d;
    p4.sn_char2 = 0x0a;
    // Flags 7 put the timer, both characters and the byte limit into the file.
    p4.sn_max_bytes = 512;
    p4.keep_serial_buffer = 2;
    p4.link_mode = 4;
    f.ports = {p1, p2, p3, p4};
    return f;
}

// What the hand-written Lu file holds (Lu5620: eight UDP groups).
SettingsFile lu_file() {
    SettingsFile f{info_of("Lu5620", "198.18.7.13", 3), {}};
    f.info.gateway = 0;
    put_bounded_text(f.info.snmp_name, sizeof f.info.snmp_name, "dock");
    put_bounded_text(f.info.snmp_location, sizeof f.info.snmp_location, "quay 3");
    PortSettings p1 = serial("crane", 115200);
    p1.type = 2;
    p1.parity = 3;
    p1.stop_bits = 2;
    p1.flow_control = 3;
    p1.new_delimiter = 1;
    p1.sn_flags = 3;
    p1.sn_timer = 0x8064;
    p1.sn_len = 1;
    p1.sn_char1 = 0x0d;
    p1.ns_flags = 4;
    p1.ns_max_bytes = 1024;
    p1.link_mode = 1;
    // In link mode 1 the Lu link data is a two-byte port, a filter flag, a four-byte filter
    // address and a connection limit, eleven bytes in all.
    put_le16(p1.ext, 4001);
    p1.ext[2] = 1;
    put_ip(p1.ext + 3, "198.18.0.9");
    p1.ext[7] = 4;
    p1.ext_len = 11;
    p1.virtual_com = 1;
    PortSettings p2 = serial("", 9600);
    p2.sn_delim_kind = 1;
    p2.sn_delim_value = 20;
    p2.ns_delim_kind = 3;
    p2.ns_delim_value = 0x0D0A;
    p2.link_mode = 2;
    // In link mode 2 the link data is the first destination's address and port, an enable flag for
    // the second destination, then the second destination's address and port, thirteen bytes in
    // all.
    put_ip(p2.ext, "198.18.0.1");
    put_le16(p2.ext + 4, 6001);
    p2.ext[6] = 1;
    put_ip(p2.ext + 7, "198.18.0.2");
    put_le16(p2.ext + 11, 6002);
    p2.ext_len = 13;
    p2.virtual_com = 2;
    PortSettings p3 = serial("gate", 57600);
    p3.sn_delim_kind = 4;
    p3.ns_delim_kind = 2;
    p3.ns_delim_value = 0x0300;
    p3.link_mode = 3;
    // In link mode 3 a two-byte local port is followed by eleven-byte groups, each here a flag, a
    // port and two addresses. Only the first of the eight groups is filled; the rest stay zero.
    put_le16(p3.ext, 4002);
    p3.ext[2] = 1;
    put_le16(p3.ext + 3, 5000);
    put_ip(p3.ext + 5, "198.18.0.10");
    put_ip(p3.ext + 9, "198.18.0.20");
    p3.ext_len = 2 + 11 * 8;
    p3.virtual_com = 2;
    f.ports = {p1, p2, p3};
    for (auto& p : f.ports)
        p.keep_serial_buffer = 2; // the Lu family keeps no such setting
    return f;
}

void expect_same(const SettingsFile& want, const SettingsFile& got) {
    EXPECT_EQ(info_differences(want.info, got.info), std::vector<std::string>{});
    // The ASSERT returns before the loop when the counts differ, so the index never runs past the
    // end of got.ports.
    ASSERT_EQ(want.ports.size(), got.ports.size());
    for (std::size_t i = 0; i < want.ports.size(); ++i)
        EXPECT_EQ(port_differences(want.ports[i], got.ports[i]), std::vector<std::string>{}) << "port " << i + 1;
}

TEST_F(SettingsFileTest, HandWrittenFilesReadFieldByFieldAndWriteBackByteForByte) {
    const struct {
        const char* name;
        std::string_view type;
        SettingsFile expected;
    } cases[] = {{"settings-common.nwx", kTypeNormal, common_file()}, {"settings-lu.nwx", kTypeLuSpecial, lu_file()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path golden = fs::path(NODEWEAVE_SOURCE_DIR "/tests/data") / c.name;
        std::string error;
        // Reading checks the golden file field by field against the hand-built structure. Writing
        // that same structure must then reproduce the golden file byte for byte.
        const auto read = read_settings_file(golden, c.type, catalog(), &error);
        ASSERT_TRUE(read) << error;
        expect_same(c.expected, *read);

        const fs::path written = dir_ / c.name;
        ASSERT_TRUE(write_settings_file(written, c.expected, c.type, catalog()));
        EXPECT_EQ(slurp(written), slurp(golden)); // key order, layout, the blank after new-layout characters
    }
}

TEST_F(SettingsFileTest, WritingReplacesTheWholeFileAndReportsFailures) {
    // The old file holds a section and a model that the new content lacks. Neither remains after
    // writing, so the writer replaces the file rather than merging into it.
    const fs::path p = file("old.nwx", "[COM9Setting]\nAliasName=stale\n[Information]\nModel=Old\n");
    ASSERT_TRUE(write_settings_file(p, common_file(), kTypeNormal, catalog()));
    const std::string text = slurp(p);
    EXPECT_EQ(text.find("COM9Setting"), std::string::npos);
    EXPECT_EQ(text.find("Old"), std::string::npos);
    // Only old.nwx may remain in the directory, so the write leaves no other file behind.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename(), "old.nwx") << "a temporary file was left behind";

    // A directory that does not exist, and a port list that does not match the count.
    EXPECT_FALSE(write_settings_file(dir_ / "missing" / "x.nwx", common_file(), kTypeNormal, catalog()));
    // The info still says four ports while the list holds three; the write fails and creates no
    // file.
    SettingsFile short_list = common_file();
    short_list.ports.pop_back();
    const IniStatus s = write_settings_file(dir_ / "short.nwx", short_list, kTypeNormal, catalog());
    EXPECT_FALSE(s);
    EXPECT_FALSE(fs::exists(dir_ / "short.nwx"));
    // An alias longer than a device keeps would make a file the reader refuses.
    SettingsFile long_alias = common_file();
    // Seven characters exceed the six-character alias that the reader accepts, so the writer
    // refuses and its error names both the section and the key.
    std::memcpy(long_alias.ports[1].alias, "abcdefg", 7);
    const IniStatus a = write_settings_file(dir_ / "alias.nwx", long_alias, kTypeNormal, catalog());
    EXPECT_FALSE(a);
    EXPECT_NE(a.error.find("[COM2Setting] AliasName"), std::string::npos) << a.error;
    // A text with a line break could forge keys: refused, naming the key.
    SettingsFile forged = common_file();
    // The embedded newline would start a new IP line in the file, so the writer refuses and names
    // SNMP_Name.
    put_bounded_text(forged.info.snmp_name, sizeof forged.info.snmp_name, "a\nIP=1.2.3.4");
    const IniStatus f = write_settings_file(dir_ / "forged.nwx", forged, kTypeNormal, catalog());
    EXPECT_FALSE(f);
    EXPECT_NE(f.error.find("SNMP_Name"), std::string::npos) << f.error;
}

TEST_F(SettingsFileTest, TextsWithBlanksAtTheEndsSurviveARoundTrip) {
    SettingsFile f = common_file();
    // Leading and trailing blanks in texts must come back unchanged after a write and a read.
    put_bounded_text(f.info.snmp_location, sizeof f.info.snmp_location, " hall 1 ");
    put_bounded_text(f.ports[0].alias, sizeof f.ports[0].alias, "a b ");
    const fs::path p = dir_ / "blanks.nwx";
    ASSERT_TRUE(write_settings_file(p, f, kTypeNormal, catalog()));
    const auto back = read_settings_file(p, kTypeNormal, catalog());
    ASSERT_TRUE(back);
    expect_same(f, *back);
}

// One port as the file writes it and as it reads back.
struct PortCase {
    // present and absent list keys looked up in the COM1Setting section of the written file.
    // expected is the port as it reads back, which may differ from what was written.
    const char* name;
    bool lu;
    PortSettings port;
    std::vector<std::string> present, absent; // keys of the port's section
    PortSettings expected;                    // read back
};

std::vector<PortCase> port_cases() {
    std::vector<PortCase> cases;
    {
        PortSettings s = serial("n6", 9600);
        s.new_delimiter = 1;
        // Flags 6, unlike the 7 of common_file's fourth port, leave Timer(SN) out of the file, so
        // the timer reads back as 0.
        s.sn_flags = 6;
        s.sn_timer = 77; // not written: its flag is off
        s.sn_len = 1;
        s.sn_char1 = 0x0d;
        s.sn_max_bytes = 300;
        s.keep_serial_buffer = 1;
        PortSettings e = s;
        e.sn_timer = 0;
        cases.push_back({"new layout, flags 6", false, s, {"Len(Characters(SN))", "Characters(SN)", "MaxByte(SN)"},
                         {"Timer(SN)"}, e});
    }
    {
        PortSettings s = serial("k0", 9600);
        s.sn_delim_kind = 0;
        s.sn_delim_value = 0x1234; // written as two characters, stored nowhere on reading
        s.keep_serial_buffer = 2;
        PortSettings e = s;
        // On reading, the kind 0 value is dropped, so the expected port zeroes it.
        e.sn_delim_value = 0;
        cases.push_back({"old layout, kind 0", false, s, {"Characters(SN)"}, {"Timer(SN)"}, e});
    }
    {
        PortSettings s = serial("srv", 9600);
        s.link_mode = 1;
        put_le16(s.ext, 4001);
        s.ext[2] = 0;
        put_ip(s.ext + 3, "10.9.9.9"); // stale address behind a cleared flag
        s.ext[7] = 2;
        s.ext_len = 11;
        s.virtual_com = 1;
        s.keep_serial_buffer = 2;
        PortSettings e = s;
        // With FilterIP 0 the filter address is neither written nor read, so bytes 3 to 6 read
        // back as zero.
        std::fill(e.ext + 3, e.ext + 7, 0);
        cases.push_back({"Lu TCP server, FilterIP 0", true, s, {"FilterIP", "MaxConnection", "VirtualCOM"},
                         {"FilterIPAddress"}, e});
    }
    {
        PortSettings s = serial("udp", 9600);
        s.link_mode = 3;
        s.udp_local_port = 4000;
        s.link_ip = *parse_ipv4("198.18.0.1");
        s.link_port = 5000;
        s.virtual_com = 1; // UDP has no virtual COM: reads back as disabled
        s.keep_serial_buffer = 1;
        PortSettings e = s;
        e.virtual_com = 2;
        cases.push_back({"UDP without VirtualCOM", false, s, {"LocalPort", "DestinationIP"}, {"VirtualCOM"}, e});
    }
    {
        PortSettings s = serial("lan2", 9600);
        s.link_mode = 4;
        s.link_ip = *parse_ipv4("198.18.0.1");
        s.ext[0] = 9;
        s.ext_len = 26;
        s.virtual_com = 1;
        s.keep_serial_buffer = 1;
        // Mode 4 writes only LinkMode, so the expected port is built fresh: the link address, link
        // data and virtual COM all read back as zero.
        PortSettings e = serial("lan2", 9600);
        e.link_mode = 4;
        e.keep_serial_buffer = 1;
        cases.push_back({"LinkMode 4 bare", false, s, {"LinkMode"},
                         {"VirtualCOM", "LocalPort", "DestinationIP", "DestinationPort"}, e});
    }
    {
        PortSettings s = serial("cli", 9600);
        s.link_mode = 2;
        put_ip(s.ext, "198.18.0.1");
        put_le16(s.ext + 4, 6001);
        s.ext[6] = 0;
        s.ext_len = 13;
        s.virtual_com = 2;
        s.keep_serial_buffer = 2;
        // The port reads back unchanged because the bytes of the disabled second destination were
        // already zero.
        cases.push_back({"Lu TCP client without a second destination", true, s, {"EnableDestination2"},
                         {"DestinationIP2", "DestinationPort2"}, s});
    }
    {
        PortSettings s = serial("baud", 0);
        s.baud = 4000000000u; // beyond 31 bits: "%d" of the 32 bits, read back the same
        s.keep_serial_buffer = 1;
        cases.push_back({"32-bit baud rate", false, s, {"Baudrate"}, {}, s});
    }
    return cases;
}

TEST_F(SettingsFileTest, PortKeysFollowLayoutAndLinkMode) {
    for (const PortCase& c : port_cases()) {
        SCOPED_TRACE(c.name);
        // Builds a one-port file with model Lu1234 or NS-1101 and writes and reads it with the
        // matching family type.
        SettingsFile f{info_of(c.lu ? "Lu1234" : "NS-1101", "198.18.7.10", 1), {c.port}};
        const std::string_view type = c.lu ? kTypeLuNormal : kTypeNormal;
        const fs::path p = dir_ / "port.nwx";
        ASSERT_TRUE(write_settings_file(p, f, type, catalog()));
        IniDocument doc;
        // The raw document is loaded so the test can look up keys directly, without the reader's
        // defaults filling them in.
        ASSERT_TRUE(ini::load_existing(p, doc));
        for (const auto& k : c.present)
            EXPECT_TRUE(doc.find("COM1Setting", k)) << k;
        for (const auto& k : c.absent)
            EXPECT_FALSE(doc.find("COM1Setting", k)) << k;
        std::string error;
        const auto back = read_settings_file(p, type, catalog(), &error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->ports.size(), 1u);
        EXPECT_EQ(port_differences(c.expected, back->ports[0]), std::vector<std::string>{});
    }
}

TEST_F(SettingsFileTest, ReaderTakesWhatHandsAndOtherProgramsWrite) {
    const std::string head = "[Information]\nModel=NS-1101\nIP=1.2.3.4\nNetmask=255.0.0.0\nGateway=1.0.0.1\n";
    {   // Upper-case hex digits, blanks around values, no trailing blank.
        // Upper-case hex, blanks around the value and a missing final newline are all accepted.
        const auto f = read_settings_file(
            file("upper.nwx", head + "Ports=1\n[COM1Setting]\nNewTypeDelimiter=1\nDelimitertype(SerialNetwork) = 2\n"
                                     "Len(Characters(SN))=1\nCharacters(SN)= 0x0D\n"),
            kTypeNormal, catalog());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ports[0].sn_char1, 0x0d);
    }
    {   // Ports 0: a device without serial ports.
        const auto f = read_settings_file(file("none.nwx", head + "Ports=0\n"), kTypeNormal, catalog());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->info.ports, 0);
        EXPECT_TRUE(f->ports.empty());
    }
    {   // Missing port keys read as their defaults; VirtualCOM of a TCP port as disabled.
        const auto f =
            read_settings_file(file("sparse.nwx", head + "Ports=1\n[COM1Setting]\nLinkMode=1\n"), kTypeNormal, catalog());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ports[0].baud, 0u);
        // A TCP port whose file omits VirtualCOM reads it as 2, disabled, and an absent Baudrate
        // reads as 0.
        EXPECT_EQ(f->ports[0].virtual_com, 2);
    }
    // settings_hex_byte takes one or two hex digits in either case and returns 0 for anything
    // else, whether three digits, non-hex text or an empty string.
    EXPECT_EQ(settings_hex_byte("0d"), 0x0d);
    EXPECT_EQ(settings_hex_byte("A"), 0x0a);
    EXPECT_EQ(settings_hex_byte("zz"), 0);
    EXPECT_EQ(settings_hex_byte("0d0"), 0);
    EXPECT_EQ(settings_hex_byte(""), 0);
}

TEST_F(SettingsFileTest, RefusedFilesNameTheKey) {
    const std::string head = "[Information]\nModel=NS-1101\nIP=1.2.3.4\nNetmask=255.0.0.0\nGateway=1.0.0.1\n";
    const std::string port = "[COM1Setting]\nAliasName=a\n";
    const struct {
        const char* name;
        std::string text;
        const char* key; // in the message
    } cases[] = {
        {"17 ports", head + "Ports=17\n", "Ports"},
        {"negative ports", head + "Ports=-1\n", "Ports"},
        {"no Information", "[COM1Setting]\nType=1\n", "Information"},
        {"long model", "[Information]\nModel=NS-1101-ABCDEFGHIJ\nIP=1.2.3.4\nNetmask=255.0.0.0\nGateway=1.0.0.1\n",
         "Model"},
        {"bad address", "[Information]\nModel=NS-1101\nIP=1.2.3\nNetmask=255.0.0.0\nGateway=1.0.0.1\n", "IP"},
        {"missing gateway", "[Information]\nModel=NS-1101\nIP=1.2.3.4\nNetmask=255.0.0.0\n", "Gateway"},
        {"long SNMP name", head + "SNMP_Name=12345678901234567\n", "SNMP_Name"},
        {"long alias", head + "Ports=1\n[COM1Setting]\nAliasName=abcdefg\n", "AliasName"},
        {"type 256", head + "Ports=1\n" + port + "Type=256\n", "Type"},
        {"parity -1", head + "Ports=1\n" + port + "Parity=-1\n", "Parity"},
        {"timer 70000", head + "Ports=1\n" + port + "Delimitertype(SerialNetwork)=1\nTimer(SN)=70000\n", "Timer(SN)"},
        {"local port 65536", head + "Ports=1\n" + port + "LinkMode=1\nLocalPort=65536\n", "LocalPort"},
        {"destination text", head + "Ports=1\n" + port + "LinkMode=2\nDestinationIP=host\n", "DestinationIP"},
        {"binary", head + std::string("Ports=1\n\0", 9), "NUL"},
    };
    // Each refused file's error must name both the offending key and the file. The last case
    // builds its text with an explicit length of 9 so the NUL byte reaches the file; its error
    // then names NUL.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(read_settings_file(file("bad.nwx", c.text), kTypeNormal, catalog(), &error));
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_NE(error.find("bad.nwx"), std::string::npos) << error;
    }
    std::string error;
    // A file that does not exist is refused too, with its name in the error.
    EXPECT_FALSE(read_settings_file(dir_ / "absent.nwx", kTypeNormal, catalog(), &error));
    EXPECT_NE(error.find("absent.nwx"), std::string::npos) << error;
}

TEST_F(SettingsFileTest, UdpGroupsStayWithinTheLinkArea) {
    // A capability file naming more groups than fit: the writer and the reader stop at the area's end.
    const fs::path cat = file("Portlyn.ini", "[LuBig]\nCOMConfiguration=Lu_Normal\nUDPDestinations=1000\n");
    // The catalog claims 1000 UDP groups for LuBig, more than the link area holds, and
    // udp_destination_groups caps this at kMaxUdpDestinations.
    const ModelCatalog big(cat);
    EXPECT_EQ(udp_destination_groups(big, "LuBig"), kMaxUdpDestinations);
    PortSettings s = serial("g", 9600);
    s.link_mode = 3;
    s.keep_serial_buffer = 2;
    for (std::size_t i = 0; i < sizeof s.ext; ++i)
        s.ext[i] = static_cast<std::uint8_t>(i % 2); // enable flags 0 or 1
    // The whole link area is filled, so any group past the cap would have to come from beyond the
    // end of ext.
    s.ext_len = sizeof s.ext;
    const fs::path p = dir_ / "big.nwx";
    ASSERT_TRUE(write_settings_file(p, SettingsFile{info_of("LuBig", "1.2.3.4", 1), {s}}, kTypeLuNormal, big));
    const auto back = read_settings_file(p, kTypeLuNormal, big);
    ASSERT_TRUE(back);
    // Both the writer and the reader stop at kMaxUdpDestinations groups, and every byte within
    // that length survives the round trip.
    EXPECT_EQ(back->ports[0].ext_len, 2u + 11u * kMaxUdpDestinations);
    EXPECT_TRUE(std::equal(s.ext, s.ext + back->ports[0].ext_len, back->ports[0].ext));
}

} // namespace
} // namespace nw
