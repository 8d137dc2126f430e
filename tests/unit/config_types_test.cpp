// Configuration types: the model capability file with its prefix rule, the protocol level that
// overrides it, the families and their ports, the interface-type decision of a set-port exchange,
// and which echoed fields a set reports as unconfirmed.
#include "config/config_exchanges.h"
#include "config/config_types.h"

#include "named_pipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace nw {
namespace {

class ModelCatalogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("nw-portlyn-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        std::ofstream out(path_);
        out << "; model capabilities\r\n"
               "[NS-2104]\r\nCOMConfiguration=Normal\r\nPorts=4\r\n"
               "[ZEMA-4000]\r\nCOMConfiguration=ZEMA_Normal\r\nPorts=2\r\n"
               "[Lu1234]\r\nCOMConfiguration=Lu_Normal\r\nPorts=1\r\nUDPDestinations=4\r\n"
               "[Kv200]\r\nCOMConfiguration=Lu_Special\r\nPorts=12abc\r\n"
               "[Lu9000-B]\r\nCOMConfiguration=\r\nPorts=\r\n"
               "[Lu9000]\r\nCOMConfiguration=Lu_Special\r\nPorts=3\r\n"
               "[NS-9]\r\nPorts=9\r\n"
               "[Long]\r\nCOMConfiguration="
            << std::string(40, 'x') << "\r\n";
    }
    void TearDown() override { std::filesystem::remove(path_); }

    static DeviceRecord device(const char* model, std::uint8_t level) {
        DeviceRecord d;
        std::strncpy(d.model, model, sizeof d.model - 1);
        d.protocol_level = level;
        return d;
    }

    std::filesystem::path path_;
};

TEST_F(ModelCatalogTest, LookupsWithThePrefixRule) {
    const ModelCatalog catalog(path_);
    ASSERT_TRUE(catalog.loaded());
    struct Case {
        const char* model;
        const char* key;
        const char* text;    // lookup_model_text with default "dflt"
        std::int32_t number; // lookup_model_int with default -7
    };
    const Case cases[] = {
        {"NS-2104", "Ports", "4", 4},
        {"Lu1234", "UDPDestinations", "4", 4},
        {"Lu1234-X", "COMConfiguration", "Lu_Normal", 0}, // no section of its own: Lu1234's
        {"Lu1234-X", "UDPDestinations", "4", 4},
        {"Lu1234-X", "Missing", "dflt", -7},
        {"Kv200-7", "COMConfiguration", "Lu_Special", 0},
        {"Kv200", "Ports", "12abc", 12},   // converted as the profile reader does
        {"Lu9000-B", "Ports", "3", 3},     // an empty value counts as nothing
        {"NS-9-X", "Ports", "dflt", -7},   // the rule is for Lu and Kv names only
        {"Lu1234X", "Ports", "dflt", -7},  // and needs a '-'
        {"lu1234-X", "Ports", "dflt", -7}, // the prefix is compared exactly
        {"Unknown", "Ports", "dflt", -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog.lookup_model_text(c.model, c.key, "dflt"), c.text) << c.model << " " << c.key;
        EXPECT_EQ(catalog.lookup_model_int(c.model, c.key, -7), c.number) << c.model << " " << c.key;
    }
    EXPECT_EQ(catalog.lookup_model_text("Long", "COMConfiguration", "Normal", 30), std::string(29, 'x'));

    const ModelCatalog missing(path_.string() + ".absent");
    EXPECT_EQ(missing.lookup_model_text("NS-2104", "Ports", "dflt"), "dflt");
    EXPECT_EQ(missing.lookup_model_int("NS-2104", "Ports", 5), 5);
}

// A file given by name, or found beside the program, that cannot serve as the catalog is
// reported with its name and the reason, never taken silently for an empty one.
TEST_F(ModelCatalogTest, AMissingOrUnusableFileIsReportedByName) {
    const std::filesystem::path dir = path_.string() + ".d";
    std::filesystem::create_directories(dir);
    const auto put = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    ASSERT_EQ(::mkfifo((dir / "pipe.ini").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.ini");
    struct Case {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {dir / "absent.ini", "no such file"},
        {dir / "pipe.ini", "named pipe"},
        {dir / "folder.ini", "folder"},
        {put("binary.ini", std::string("[NS-2104]\nPorts=4\n\0\0", 21)), "NUL"},
        {put("empty.ini", ""), "no model section"},
        {put("notes.ini", "Ports=4\nsome notes\n"), "no model section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        std::string error;
        bool finished = testing::returns_promptly(c.path, [&] {
            const ModelCatalog catalog(c.path, &error);
            EXPECT_FALSE(catalog.loaded());
            EXPECT_EQ(catalog.error(), error);
            EXPECT_EQ(catalog.lookup_model_int("NS-2104", "Ports", 5), 5);
        });
        ASSERT_TRUE(finished);
        EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;

        // Beside the program, a file that is there but unusable is reported, not skipped for
        // the next place.
        if (c.reason == std::string("no such file")) continue;
        finished = testing::returns_promptly(c.path, [&] {
            const ModelCatalog found = ModelCatalog::find_first({c.path, path_});
            EXPECT_FALSE(found.loaded());
            EXPECT_EQ(found.error(), error);
        });
        ASSERT_TRUE(finished);
    }
    // The first place that holds a catalog is used; none at all is reported with every place.
    const ModelCatalog second = ModelCatalog::find_first({dir / "absent.ini", path_});
    EXPECT_TRUE(second.loaded()) << second.error();
    EXPECT_TRUE(second.error().empty());
    EXPECT_EQ(second.lookup_model_int("NS-2104", "Ports", 5), 4);
    const ModelCatalog none = ModelCatalog::find_first({dir / "absent.ini", dir / "also-absent.ini"});
    EXPECT_FALSE(none.loaded());
    EXPECT_NE(none.error().find("absent.ini"), std::string::npos) << none.error();
    EXPECT_NE(none.error().find("also-absent.ini"), std::string::npos) << none.error();
    std::filesystem::remove_all(dir);
}

TEST_F(ModelCatalogTest, ResolveConfigType) {
    const ModelCatalog catalog(path_);
    static const std::string long_name(29, 'x');
    struct Case {
        const char* model;
        std::uint8_t level;
        const char* type;
    };
    const Case cases[] = {
        {"NS-2104", 0, "Normal"},        {"NS-2104", 3, "Lu_Normal"}, // the reported level wins over the file
        {"ZEMA-4000", 0, "ZEMA_Normal"}, {"ZEMA-4000", 1, "Normal"},  {"Lu1234-X", 0, "Lu_Normal"},
        {"Kv200", 2, "ZEMA_Normal"},     {"Kv200", 4, "Lu_Special"},  {"Unknown", 0, "Normal"},
        {"Unknown", 9, "Normal"}, // only levels 1..4 name a type
        {"Long", 0, long_name.c_str()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_config_type(device(c.model, c.level), catalog), c.type) << c.model;
    EXPECT_EQ(resolve_config_type(device("ZEMA-4000", 0), ModelCatalog()), "Normal");
}

TEST(ConfigTypes, FamiliesAndPorts) {
    struct Case {
        const char* type;
        bool lu;
        bool zema;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"Normal", false, false, 23},
        {"ZEMA_Normal", false, true, 23},
        {"ZEMA_Special", false, true, 23},
        {"Lu_Normal", true, false, 55960},
        {"Lu_Special", true, false, 55960},
        {"lu_normal", false, false, 23},
        {"", false, false, 23},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_lu_family(c.type), c.lu) << c.type;
        EXPECT_EQ(is_zema_family(c.type), c.zema) << c.type;
        EXPECT_EQ(config_port(c.type), c.port) << c.type;
    }
}

TEST(ConfigTypes, InterfaceTypeDecision) {
    struct Case {
        std::uint8_t caps;
        std::uint8_t current;
        std::uint8_t wanted;
        bool sent;
    };
    const Case cases[] = {
        {0x5, 1, 1, false}, // no change, nothing sent
        {0x5, 1, 2, true},  {0x5, 2, 4, true}, {0x1, 1, 2, true},  {0x1, 2, 4, false},
        {0x1, 4, 2, false}, {0x1, 2, 3, true}, {0x1, 3, 2, true},  {0x4, 1, 2, false},
        {0x4, 2, 1, true},  {0x4, 3, 2, true}, {0x0, 1, 2, false}, {0x2, 1, 2, false},
    };
    for (const Case& c : cases) {
        PortSettings current, wanted;
        current.type_caps = c.caps;
        current.type = c.current;
        wanted.type = c.wanted;
        EXPECT_EQ(should_send_type(wanted, current), c.sent)
            << "caps " << int(c.caps) << " current " << int(c.current) << " wanted " << int(c.wanted);
    }
}

TEST(ConfigTypes, UnconfirmedFieldsAreTheConfirmedOnesThatDiffer) {
    PortSettings wanted;
    wanted.baud = 9600;
    wanted.flow_control = 7; // sent as a question: no confirmation expected
    wanted.virtual_com = 0;  // counts as 2
    wanted.link_mode = 1;
    wanted.link_port = 4001;
    wanted.sn_delim_kind = 2;
    wanted.sn_delim_value = 0x0D0A; // goes back as kind 3
    std::strcpy(wanted.alias, "abc");
    PortSettings reported = wanted;
    reported.flow_control = 1;
    reported.virtual_com = 2;
    reported.sn_delim_kind = 3;
    const std::uint32_t all = 0xFFFFFFFFu;
    EXPECT_TRUE(unconfirmed_fields(wanted, reported, all, false, false).empty());

    reported.baud = 19200;
    reported.link_port = 4002;
    EXPECT_EQ(unconfirmed_fields(wanted, reported, all, false, false),
              (std::vector<std::string>{"baud", "link_mode"}));
    EXPECT_EQ(unconfirmed_fields(wanted, reported, all & ~seen::baud, false, false),
              (std::vector<std::string>{"link_mode"}))
        << "a field without its echo is not compared";
}

} // namespace
} // namespace nw
