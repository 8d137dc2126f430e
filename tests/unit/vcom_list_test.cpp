// The virtual COM list and its Devices.ini: the file's exact layout, what a read makes of missing,
// short, long and not-selected entries, round trips, the rows the list shows, and a damaged file
// being kept aside instead of written over.
#include "vcom/vcom_list.h"

#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nw {
namespace {

namespace fs = std::filesystem;

// Builds a device from rows of five ints each, in the order map_com, tcp_port, mode, restore,
// state. Indexes 0 to 4 of each row are read unchecked, so every row needs all five values. The
// port count is the number of rows, so an empty list gives a device with no ports.
VcomDevice device(const char* model, const char* ip, const char* host, std::vector<std::vector<int>> ports) {
    VcomDevice d;
    put_bounded_text(d.model, sizeof d.model, model);
    put_bounded_text(d.ip_text, sizeof d.ip_text, ip);
    put_bounded_text(d.host_name, sizeof d.host_name, host);
    // The loop below writes each port vector by index, so the ports are sized here first.
    d.resize_ports(static_cast<std::int32_t>(ports.size()));
    for (std::size_t k = 0; k < ports.size(); ++k) {
        // map_com, tcp_port, mode, restore, state
        d.map_com[k] = ports[k][0];
        d.tcp_port[k] = ports[k][1];
        d.mode[k] = ports[k][2];
        d.restore[k] = ports[k][3];
        d.state[k] = ports[k][4];
    }
    return d;
}

// A refused parse records a test failure and returns an empty document. The caller's own checks
// then run and fail on their own, instead of the helper dereferencing an empty result.
IniDocument parsed(std::string_view text) {
    auto doc = IniDocument::parse(text);
    EXPECT_TRUE(doc);
    return doc ? std::move(*doc) : IniDocument();
}

// Compares the fields the list file carries, except download_type, which the read test checks on
// its own.
void expect_same(const VcomDevice& a, const VcomDevice& b) {
    EXPECT_EQ(a.model_text(), b.model_text());
    EXPECT_EQ(a.ip(), b.ip());
    EXPECT_EQ(a.host_name_text(), b.host_name_text());
    EXPECT_EQ(a.port_count, b.port_count);
    EXPECT_EQ(a.applied, b.applied);
    EXPECT_EQ(a.map_com, b.map_com);
    EXPECT_EQ(a.tcp_port, b.tcp_port);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.restore, b.restore);
    EXPECT_EQ(a.state, b.state);
}

// Each test gets a fresh directory under gtest's temp folder, removed again in TearDown, so a
// Devices.ini from one test never reaches another. mkdtemp replaces the XXXXXX in place, which is
// why templ.data() is passed and templ afterwards holds the real path.
class VcomListFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::path(::testing::TempDir()) / "vcom_list_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Written in binary mode so embedded NUL bytes and line ends reach the file unchanged.
    static void put(const fs::path& p, std::string_view bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Reads the whole file in binary mode, so it can be compared byte for byte with what put
    // wrote.
    static std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

// 0x1A3 keeps its low byte 0xA3 and is written as "a3". Port 2 has no mapping, so it writes "0"
// rather than a COM name. The TOTAL section comes after every device.
TEST(VcomList, WritesEveryKeyInOrderWithTotalLast) {
    VcomDevice d = device("NS-2104", "198.18.1.10", "press-1", {{5, 4660, 1, 1, 1}, {0, 0, 0, 0, 2}});
    d.applied = 1;
    d.download_type = 0x1A3; // only the low 8 bits are written, in lower-case hexadecimal
    const std::string text = devices_ini_document({d}).serialize();
    EXPECT_EQ(text, "[Device1]\nMODEL=NS-2104\nIP=198.18.1.10\nHOSTNAME=press-1\nAPPLY=1\nPORTS=2\n"
                    "DOWNLOADTYPE=a3\nPort1MapCOM=COM5\nPort1Local=4660\nPort1Mode=1\nPort1Restore=1\n"
                    "Port1Enable=1\nPort2MapCOM=0\nPort2Local=0\nPort2Mode=0\nPort2Restore=0\nPort2Enable=2\n"
                    "[TOTAL]\nDEVICES=1\n");
}

// has_saved_devices goes by the DEVICES count. A zero count and an empty document both give false.
TEST(VcomList, AnEmptyListIsOnlyTheTotal) {
    EXPECT_EQ(devices_ini_document({}).serialize(), "[TOTAL]\nDEVICES=0\n");
    EXPECT_FALSE(has_saved_devices(parsed("[TOTAL]\nDEVICES=0\n")));
    EXPECT_FALSE(has_saved_devices(parsed("")));
    EXPECT_TRUE(has_saved_devices(parsed("[TOTAL]\nDEVICES=2\n")));
}

// The first device covers the edge values COM256 and TCP port 65535. The second has no ports. The
// third host name has inner blanks and a trailing one, which must survive the round trip.
TEST(VcomList, ReadsWhatItWrites) {
    const std::vector<VcomDevice> devices = {
        device("NS-2104", "198.18.1.10", "press-1",
               {{5, 4660, 1, 1, 1}, {6, 4661, 0, 0, 0}, {0, 0, 0, 0, 2}, {256, 65535, 1, 0, 1}}),
        device("Lu-8", "198.18.1.11", "", {}), // no ports: kept, no rows, written again
        device("Pallas", "10.0.0.1", "a host with blanks ", {{1, 4660, 1, 1, 1}}),
    };
    const VcomListRead read = parse_devices_ini(parsed(devices_ini_document(devices).serialize()));
    EXPECT_TRUE(read.problems.empty());
    ASSERT_EQ(read.devices.size(), devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i)
        expect_same(read.devices[i], devices[i]);
}

// Traced: the 70-character model is cut to 31 characters. "CO" is not a COM name, so port 2 maps
// to 0. Port 3 has Enable=2 (not selected), so its other keys are skipped. Port 4 has no keys at
// all and reads as enabled with zeros. Device2 has no PORTS key and reads with no ports.
TEST(VcomList, ReadingFollowsTheDefaultsAndCutsLongTexts) {
    const std::string long_model(70, 'M');
    const VcomListRead read = parse_devices_ini(parsed("[TOTAL]\nDEVICES=2\n"
                                                       "[Device1]\nPORTS=4\nMODEL=" +
                                                       long_model +
                                                       "\nIP=198.18.1.10\n"
                                                       "Port1MapCOM=COM12\nPort1Local=4660\nPort1Mode=1\n"
                                                       "Port2MapCOM=CO\nPort2Local=4661\n"
                                                       "Port3MapCOM=COM9\nPort3Local=4000\nPort3Mode=1\n"
                                                       "Port3Restore=1\nPort3Enable=2\n"
                                                       "[Device2]\nDOWNLOADTYPE=a\n"));
    ASSERT_EQ(read.devices.size(), 2u);
    const VcomDevice& d = read.devices[0];
    EXPECT_EQ(d.model_text(), std::string(31, 'M'));
    EXPECT_EQ(d.host_name_text(), "");
    EXPECT_EQ(d.state, (std::vector<std::int32_t>{1, 1, 2, 1})); // Enable missing: enabled
    EXPECT_EQ(d.map_com, (std::vector<std::int32_t>{12, 0, 0, 0}));
    // A not-selected port keeps zeros: its other keys are not read.
    EXPECT_EQ(d.tcp_port, (std::vector<std::int32_t>{4660, 4661, 0, 0}));
    EXPECT_EQ(d.mode, (std::vector<std::int32_t>{1, 0, 0, 0}));
    EXPECT_EQ(d.restore, (std::vector<std::int32_t>{0, 0, 0, 0}));
    // Written in hexadecimal, read back as decimal: "a" reads as 0.
    EXPECT_EQ(read.devices[1].download_type, 0);
    EXPECT_EQ(read.devices[1].port_count, 0);

    // Written again, the not-selected port has "0" and zeros.
    const std::string again = devices_ini_document(read.devices).serialize();
    EXPECT_NE(again.find("Port3MapCOM=0\nPort3Local=0\nPort3Mode=0\nPort3Restore=0\nPort3Enable=2\n"),
              std::string::npos);
}

// A missing mapping shows "---" and an empty remark even when the port is disabled, so it takes
// precedence over "[Disabled]". A mapped port with TCP port 0 also gets an empty remark. Mode 1
// reads as Server and 0 as Client.
TEST(VcomList, RowsAndTheirTexts) {
    struct Case {
        std::vector<int> port; // map_com, tcp_port, mode, restore, state
        const char* mapping;
        const char* remark;
    };
    const Case cases[] = {
        {{5, 4660, 1, 1, 1}, "COM5", "TCP port = 4660, Server Mode"},
        {{7, 4001, 0, 0, 1}, "COM7", "TCP port = 4001, Client Mode"},
        {{5, 4660, 1, 1, 0}, "[Disabled]", " -"},
        {{0, 4660, 1, 1, 1}, "---", ""},
        {{0, 0, 0, 0, 0}, "---", ""},
        {{5, 0, 1, 1, 1}, "COM5", ""},
    };
    for (const Case& c : cases) {
        const VcomDevice d = device("M", "1.2.3.4", "h", {c.port});
        EXPECT_EQ(vcom_mapping_text(d, 1), c.mapping);
        EXPECT_EQ(vcom_remark_text(d, 1), c.remark);
    }
    // Traced: A's port 1 gives a row and its not-selected port 2 does not. B has no ports. C's
    // not-selected port 1 is skipped and its disabled port 2 still gives a row. Rows carry the
    // device index and a 1-based port.
    const std::vector<VcomDevice> list = {device("A", "1.1.1.1", "a", {{1, 4660, 1, 1, 1}, {0, 0, 0, 0, 2}}),
                                          device("B", "1.1.1.2", "b", {}),
                                          device("C", "1.1.1.3", "c", {{0, 0, 0, 0, 2}, {3, 4661, 0, 0, 0}})};
    const auto rows = vcom_rows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].device, 0u);
    EXPECT_EQ(rows[0].port, 1);
    EXPECT_EQ(rows[1].device, 2u);
    EXPECT_EQ(rows[1].port, 2);
    EXPECT_EQ(rows[1].mapping, "[Disabled]");
}

TEST_F(VcomListFileTest, SaveMakesTheFolderAndLoadReadsItBack) {
    // The data/nodeweave folders do not exist yet; save_devices_ini creates them.
    const fs::path path = dir_ / "data" / "nodeweave" / "Devices.ini";
    const std::vector<VcomDevice> devices = {device("NS-2104", "198.18.1.10", "p", {{5, 4660, 1, 1, 1}})};
    ASSERT_TRUE(save_devices_ini(path, devices));
    EXPECT_TRUE(has_saved_devices(path));
    const VcomListFile loaded = load_devices_ini(path);
    EXPECT_TRUE(loaded.ok()) << loaded.error;
    ASSERT_EQ(loaded.devices.size(), 1u);
    expect_same(loaded.devices[0], devices[0]);
    // A missing file is an empty list, not an error.
    EXPECT_TRUE(load_devices_ini(dir_ / "none.ini").ok());
}

// Each damaged file must load as not ok, return what could still be read and leave a byte-exact
// copy at kept_as. A later save to the same path must leave that copy alone, and a second damaged
// load must pick a new name for its copy.
TEST_F(VcomListFileTest, ADamagedFileIsKeptAsideAndNotWrittenOver) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t devices_read;
    };
    const Case cases[] = {
        {"binary", std::string("[TOTAL]\nDEVICES=1\0\x01\x02", 20), 0},
        {"port count", "[TOTAL]\nDEVICES=2\n[Device1]\nPORTS=100000\n[Device2]\nPORTS=1\nPort1MapCOM=COM3\n",
         1},
        {"negative ports", "[TOTAL]\nDEVICES=1\n[Device1]\nPORTS=-4\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / (std::string(c.name) + ".ini");
        put(path, c.bytes);
        const VcomListFile loaded = load_devices_ini(path);
        EXPECT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.devices.size(), c.devices_read);
        ASSERT_FALSE(loaded.kept_as.empty());
        EXPECT_EQ(get(loaded.kept_as), c.bytes);
        // What the program writes next goes into a new file; the damaged one stays as it was.
        ASSERT_TRUE(save_devices_ini(path, loaded.devices));
        EXPECT_EQ(get(loaded.kept_as), c.bytes);
        // A second damaged load does not take the first one's place.
        put(path, c.bytes);
        const VcomListFile again = load_devices_ini(path);
        EXPECT_NE(again.kept_as, loaded.kept_as);
    }
}

} // namespace
} // namespace nw
