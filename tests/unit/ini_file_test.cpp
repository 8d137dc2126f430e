// INI files with private-profile semantics: lookup rules, in-place writes that keep the rest of
// the file byte for byte, line endings, integer reading, and refusing files that are not INI text.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "named_pipe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace nw {
namespace {

namespace fs = std::filesystem;
using testing::returns_promptly;

IniDocument parsed(std::string_view text) {
    std::string error;
    auto doc = IniDocument::parse(text, &error);
    EXPECT_TRUE(doc) << error;
    return doc ? std::move(*doc) : IniDocument();
}

std::string after_set(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    IniDocument doc = parsed(text);
    EXPECT_TRUE(doc.set(section, key, value));
    return doc.serialize();
}

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string templ = (fs::path(::testing::TempDir()) / "ini_test_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const char* name) const { return dir_ / name; }
    static void put(const fs::path& p, std::string_view bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string get(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Files in the directory other than `keep`: a write must leave no temporary file behind.
    std::vector<std::string> strays(const fs::path& keep) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != keep) out.push_back(e.path().filename().string());
        return out;
    }

    fs::path dir_;
};

TEST(IniDocument, LookupFollowsPrivateProfileRules) {
    const IniDocument doc = parsed("orphan=before any section\n"
                                   "[Settings]\n"
                                   "  SearchType  =  2  \n"
                                   "; SORTTYPE=9 is a comment\n"
                                   "SORTTYPE=4\n"
                                   "sorttype=7\n"
                                   "Path=C:\\a=b=c\n"
                                   "Quoted=\"  padded  \"\n"
                                   "Single='x'\n"
                                   "HalfQuoted=\"x\n"
                                   "Empty=\n"
                                   "no equals sign here\n"
                                   "=no key\n"
                                   "[ Options ] trailing text ignored\n"
                                   "SHOWTIPS=0\n"
                                   "[settings]\n"
                                   "SORTTYPE=8\n"
                                   "Late=only in the second block\n"
                                   "[Unclosed\n"
                                   "k=v\n");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"Settings", "SearchType", "2"},      // blanks around key and value dropped
        {"SETTINGS", "searchtype", "2"},      // names fold case
        {" Settings ", " SearchType ", "2"},  // blanks around the caller's names too
        {"Settings", "SORTTYPE", "4"},        // the first occurrence wins, comment skipped
        {"Settings", "Path", "C:\\a=b=c"},    // only the first "=" splits
        {"Settings", "Quoted", "  padded  "}, // enclosing quotes removed, inside kept
        {"Settings", "Single", "x"},
        {"Settings", "HalfQuoted", "\"x"},       // no matching pair: kept
        {"Settings", "Empty", ""},               // present and empty
        {"Settings", "no equals sign here", {}}, // not a key line
        {"Settings", "", {}},
        {"Settings", "Late", "only in the second block"}, // duplicate sections are searched in order
        {"Options", "SHOWTIPS", "0"},                     // header name trimmed, text after "]" ignored
        {"Unclosed", "k", "v"},                           // header without "]"
        {"", "orphan", {}},                               // lines before the first section are no keys
        {"Settings", "SHOWTIPS", {}},
        {"Missing", "SearchType", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc.find(c.section, c.key), c.value) << "[" << c.section << "] " << c.key;
    }
    EXPECT_EQ(doc.sections(), (std::vector<std::string>{"Settings", "Options", "Unclosed"}));
    EXPECT_EQ(doc.keys("settings"), (std::vector<std::string>{"SearchType", "SORTTYPE", "Path", "Quoted",
                                                              "Single", "HalfQuoted", "Empty", "Late"}));
    EXPECT_TRUE(doc.has_section("OPTIONS"));
    EXPECT_FALSE(doc.has_section("orphan"));
}

TEST(IniDocument, SerializingAnUnchangedDocumentGivesBackTheSameBytes) {
    const char* texts[] = {
        "",
        "\n\n",
        "[A]\nk=v",                                  // no final line ending
        "[A]\r\nk=v\r\n; c\r\n\r\n[B]\r\nx = 1\r\n", // CRLF
        "[A]\nk=v\r\n\rz\n",                         // mixed, stray CR
        "\xEF\xBB\xBF[A]\nk=v\n",                    // UTF-8 byte order mark
        "  junk ]]] [[[ ==\n[]\n=\n;\n",
    };
    for (const char* text : texts)
        EXPECT_EQ(parsed(text).serialize(), text) << text;
}

TEST(IniDocument, ReplacingAValueKeepsEveryOtherByte) {
    const std::string before = "; Nodeweave settings\n"
                               "[Settings]\n"
                               "SEARCHTYPE = 1   ; kept in front\n"
                               "SORTTYPE=4\n"
                               "\n"
                               "[Options]\n"
                               "searchtype=99\n";
    EXPECT_EQ(after_set(before, "settings", "SearchType", "3"), "; Nodeweave settings\n"
                                                                "[Settings]\n"
                                                                "SEARCHTYPE = 3\n"
                                                                "SORTTYPE=4\n"
                                                                "\n"
                                                                "[Options]\n"
                                                                "searchtype=99\n");
    // An empty value leaves no blank behind the "=".
    EXPECT_EQ(after_set("[S]\nk = old\n", "S", "k", ""), "[S]\nk =\n");
    // Of two equal keys the one a read returns is replaced, so the read sees the new value.
    IniDocument doc = parsed("[S]\nk=1\n[s]\nk=2\n");
    ASSERT_TRUE(doc.set("S", "K", "3"));
    EXPECT_EQ(doc.serialize(), "[S]\nk=3\n[s]\nk=2\n");
    EXPECT_EQ(doc.find("S", "k"), "3");
}

TEST(IniDocument, NewKeysAndSectionsGoWhereTheyBelong) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    } cases[] = {
        // After the last key of the section, before its trailing blank line and comment.
        {"[A]\na=1\n\n; about B\n[B]\nb=1\n", "a", "new", "[A]\na=1\nnew=v\n\n; about B\n[B]\nb=1\n"},
        // Directly under the header of a section without keys.
        {"[A]\n; nothing yet\n[B]\n", "A", "new", "[A]\nnew=v\n; nothing yet\n[B]\n"},
        // A new section at the end; a last line without ending gets one first.
        {"[A]\na=1", "C", "new", "[A]\na=1\n[C]\nnew=v\n"},
        {"", "C", "new", "[C]\nnew=v\n"},
        // Into the last section of the file.
        {"[A]\n[B]\nb=1", "B", "new", "[A]\n[B]\nb=1\nnew=v\n"},
        // Into the first of two equal sections.
        {"[A]\na=1\n[B]\n[a]\n", "A", "new", "[A]\na=1\nnew=v\n[B]\n[a]\n"},
        // Blanks around the caller's names are not written.
        {"", " C ", " new ", "[C]\nnew=v\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(after_set(c.before, c.section, c.key, "v"), c.after) << c.before;

    // Many writes into sections that move as lines are inserted above them.
    IniDocument doc;
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(
                doc.set("S" + std::to_string(s), "k" + std::to_string(k), std::to_string(s * 10 + k)));
    ASSERT_TRUE(doc.set("S0", "extra", "x"));
    EXPECT_EQ(doc.serialize(),
              "[S0]\nk0=0\nk1=1\nk2=2\nextra=x\n[S1]\nk0=10\nk1=11\nk2=12\n[S2]\nk0=20\nk1=21\nk2=22\n");
    EXPECT_EQ(doc.find("S2", "k1"), "21");
}

TEST(IniDocument, CrlfFilesStayCrlf) {
    IniDocument doc = parsed("[A]\r\nk=1\r\n");
    EXPECT_TRUE(doc.uses_crlf());
    EXPECT_EQ(doc.find("A", "k"), "1"); // the CR is no part of the value
    ASSERT_TRUE(doc.set("A", "k", "2"));
    ASSERT_TRUE(doc.set("A", "j", "3"));
    ASSERT_TRUE(doc.set("B", "x", "4"));
    EXPECT_EQ(doc.serialize(), "[A]\r\nk=2\r\nj=3\r\n[B]\r\nx=4\r\n");
    // The first line ending decides; a CRLF file without final ending gets CRLF.
    EXPECT_EQ(after_set("[A]\r\nk=1", "A", "j", "2"), "[A]\r\nk=1\r\nj=2\r\n");
    EXPECT_EQ(after_set("[A]\nk=1\r\n", "A", "j", "2"), "[A]\nk=1\r\nj=2\n");
}

TEST(IniDocument, RemovingKeysAndSections) {
    IniDocument doc = parsed("[A]\nk=1\nx=2\nK=3\n[B]\nk=4\n[a]\nk=5\ny=6\n");
    EXPECT_TRUE(doc.remove_key("a", "K"));
    EXPECT_EQ(doc.serialize(), "[A]\nx=2\n[B]\nk=4\n[a]\ny=6\n"); // every copy, so no old value shows
    EXPECT_FALSE(doc.find("A", "k"));
    EXPECT_FALSE(doc.remove_key("A", "k"));
    EXPECT_FALSE(doc.remove_key("Missing", "x"));
    EXPECT_TRUE(doc.remove_section("A"));
    EXPECT_EQ(doc.serialize(), "[B]\nk=4\n");
    EXPECT_FALSE(doc.remove_section("A"));
    // Writes after removals land in the right place.
    ASSERT_TRUE(doc.set("B", "j", "7"));
    ASSERT_TRUE(doc.set("A", "k", "8"));
    EXPECT_EQ(doc.serialize(), "[B]\nk=4\nj=7\n[A]\nk=8\n");
}

TEST(IniDocument, RefusesNamesAndValuesThatWouldBreakTheFile) {
    const std::string before = "[A]\nk=1\n";
    struct Case {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"A", "k", "2\n[Evil]\nk=3"},
        {"A", "k", "2\r"},
        {"A", "k", std::string("a\0b", 3)},
        {"A", "k=j", "2"},
        {"A", "[k", "2"},
        {"A", ";k", "2"},
        {"A", "", "2"},
        {"A", "  ", "2"},
        {"A]", "k", "2"},
        {"", "k", "2"},
        {"A\nB", "k", "2"},
    };
    for (const Case& c : cases) {
        IniDocument doc = parsed(before);
        const IniStatus s = doc.set(c.section, c.key, c.value);
        EXPECT_FALSE(s) << c.section << " " << c.key;
        EXPECT_FALSE(s.error.empty());
        EXPECT_EQ(doc.serialize(), before);
    }
}

TEST(IniDocument, RefusesBinaryAndOversizedText) {
    std::string error;
    EXPECT_FALSE(IniDocument::parse(std::string("[A]\nk=\0\n", 7), &error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_FALSE(IniDocument::parse(std::string("\xFF\xFE[\0A\0]\0", 8), &error)); // UTF-16
    EXPECT_FALSE(IniDocument::parse(std::string(kMaxIniFileSize + 1, '\n'), &error));
    EXPECT_TRUE(IniDocument::parse(std::string(kMaxIniFileSize, '\n'), &error));
}

TEST(IniDocument, IntegersReadLikeGetPrivateProfileInt) {
    struct Case {
        const char* stored;
        std::int32_t expected;
    } cases[] = {
        {" 12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 77},
        {"   ", 77},
        {"-1", -1},
        {"+5", 5},
        {"-", 0},
        {"0x10", 0},
        {"-16668480", -16668480},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"4294967295", -1},
        {"\"42\"", 42},
    };
    for (const Case& c : cases) {
        const IniDocument doc = parsed(std::string("[S]\nk=") + c.stored + "\n");
        EXPECT_EQ(doc.get_int("S", "k", 77), c.expected) << "\"" << c.stored << "\"";
    }
    const IniDocument doc = parsed("[S]\n");
    EXPECT_EQ(doc.get_int("S", "absent", -5), -5);
    EXPECT_EQ(doc.get_int("Absent", "k", 9), 9);
}

TEST(IniDocument, ReadingIntoABufferKeepsRoomForTheTerminatingZero) {
    const IniDocument doc = parsed("[S]\nk=abcdef\n");
    struct Case {
        std::size_t buffer;
        const char* expected;
    } cases[] = {{0, ""}, {1, ""}, {2, "a"}, {6, "abcde"}, {7, "abcdef"}, {255, "abcdef"}};
    for (const Case& c : cases)
        EXPECT_EQ(doc.get_string("S", "k", "zz", c.buffer), c.expected) << c.buffer;
    // The default is cut the same way.
    EXPECT_EQ(doc.get_string("S", "absent", "default", 4), "def");
}

TEST(IniDocument, QuotingMakesAnyValueReadBackExactly) {
    const char* values[] = {"plain",    "",   " lead", "trail ",  "\"quoted\"",
                            "'single'", "\"", "a\"b",  " \"x\" ", "tab\t"};
    for (const char* v : values) {
        IniDocument doc;
        ASSERT_TRUE(doc.set("S", "k", quote_for_exact_read(v)));
        EXPECT_EQ(parsed(doc.serialize()).find("S", "k"), v) << "[" << v << "]";
    }
    EXPECT_EQ(quote_for_exact_read("plain"), "plain"); // ordinary values are stored as they are
}

TEST_F(IniFileTest, MissingFileReadsAsDefaults) {
    const fs::path p = file("absent.ini");
    EXPECT_EQ(ini::read_string(p, "S", "k", "dflt"), "dflt");
    EXPECT_EQ(ini::read_string(p, "S", "k", "dflt", 3), "df");
    EXPECT_EQ(ini::read_int(p, "S", "k", -7), -7);
    IniDocument doc;
    EXPECT_TRUE(ini::load(p, doc));
    EXPECT_TRUE(doc.empty());
    EXPECT_TRUE(ini::delete_key(p, "S", "k"));
    EXPECT_TRUE(ini::delete_section(p, "S"));
    EXPECT_FALSE(fs::exists(p)); // deleting nothing creates nothing
}

TEST_F(IniFileTest, WritesCreateReplaceAndDeleteKeepingTheRest) {
    const fs::path p = file("Devices.ini");
    ASSERT_TRUE(ini::write_string(p, "Device1", "MODEL", "NS-2104"));
    ASSERT_TRUE(ini::write_string(p, "Device1", "PORTS", "4"));
    ASSERT_TRUE(ini::write_string(p, "TOTAL", "DEVICES", "1"));
    EXPECT_EQ(get(p), "[Device1]\nMODEL=NS-2104\nPORTS=4\n[TOTAL]\nDEVICES=1\n");

    // A file edited by hand: comments, blank lines and CRLF survive every kind of write.
    put(p, "; edited\r\n[Device1]\r\nMODEL = NS-2104\r\nPORTS=4\r\n\r\n[TOTAL]\r\nDEVICES=1\r\n");
    ASSERT_TRUE(ini::write_string(p, "device1", "model", "NS-2108"));
    ASSERT_TRUE(ini::write_string(p, "Device1", "APPLY", "1"));
    ASSERT_TRUE(ini::delete_key(p, "Device1", "PORTS"));
    EXPECT_EQ(get(p), "; edited\r\n[Device1]\r\nMODEL = NS-2108\r\nAPPLY=1\r\n\r\n[TOTAL]\r\nDEVICES=1\r\n");
    EXPECT_EQ(ini::read_string(p, "DEVICE1", "Model", ""), "NS-2108");
    EXPECT_EQ(ini::read_int(p, "total", "devices", 0), 1);
    EXPECT_EQ(ini::read_int(p, "Device1", "PORTS", 1), 1);

    ASSERT_TRUE(ini::delete_section(p, "Device1"));
    EXPECT_EQ(get(p), "; edited\r\n[TOTAL]\r\nDEVICES=1\r\n");
    EXPECT_TRUE(strays(p).empty());
}

TEST_F(IniFileTest, AFileThatIsNotIniTextIsNeverOverwritten) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"binary.ini", std::string("[A]\nk=1\n\0\x01\x02", 11)},
        {"huge.ini", std::string(kMaxIniFileSize + 1, 'x')},
    };
    for (const Case& c : cases) {
        const fs::path p = file(c.name);
        put(p, c.bytes);
        IniDocument doc;
        const IniStatus loaded = ini::load(p, doc);
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_NE(loaded.error.find(c.name), std::string::npos) << loaded.error; // names the file
        EXPECT_EQ(ini::read_string(p, "A", "k", "dflt"), "dflt");
        EXPECT_FALSE(ini::write_string(p, "A", "k", "2"));
        EXPECT_FALSE(ini::delete_key(p, "A", "k"));
        EXPECT_EQ(get(p), c.bytes) << c.name;
    }
    // A directory in place of the file.
    fs::create_directory(file("dir.ini"));
    EXPECT_FALSE(ini::write_string(file("dir.ini"), "A", "k", "1"));
    IniDocument doc;
    EXPECT_FALSE(ini::load(file("dir.ini"), doc));
    // A value that cannot be written leaves the file alone.
    put(file("ok.ini"), "[A]\nk=1\n");
    EXPECT_FALSE(ini::write_string(file("ok.ini"), "A", "k", "1\n[B]"));
    EXPECT_EQ(get(file("ok.ini")), "[A]\nk=1\n");
}

TEST_F(IniFileTest, ANamedPipeIsRefusedAtOnceNotWaitedOn) {
    const fs::path fifo = file("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<IniStatus()> run;
    } cases[] = {
        {"load", [&] {
             IniDocument doc;
             return ini::load(fifo, doc);
         }},
        {"write_string", [&] { return ini::write_string(fifo, "A", "k", "1"); }},
        {"delete_key", [&] { return ini::delete_key(fifo, "A", "k"); }},
        {"save", [&] {
             IniDocument doc;
             (void)doc.set("A", "k", "1");
             return ini::save(fifo, doc);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniStatus status;
        ASSERT_TRUE(returns_promptly(fifo, [&] { status = c.run(); }));
        EXPECT_FALSE(status);
        EXPECT_NE(status.error.find("pipe.ini"), std::string::npos) << status.error;
        EXPECT_NE(status.error.find("named pipe"), std::string::npos) << status.error;
    }
    std::string read;
    ASSERT_TRUE(returns_promptly(fifo, [&] { read = ini::read_string(fifo, "A", "k", "dflt"); }));
    EXPECT_EQ(read, "dflt");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // not replaced by a regular file either
}

// The temporary file that becomes a new file is made for its owner only, not opened to others
// by a permissive umask before its content is there.
TEST_F(IniFileTest, ANewFileIsForItsOwnerOnly) {
    const mode_t old_umask = ::umask(0);
    const fs::path p = file("new.ini");
    const IniStatus written = ini::write_string(p, "A", "k", "1");
    ::umask(old_umask);
    ASSERT_TRUE(written) << written.error;
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, ReplacingKeepsPermissionsAndFollowsLinks) {
    const fs::path real = file("real.ini");
    put(real, "[A]\nk=1\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const fs::path link = file("link.ini");
    fs::create_symlink(real, link);

    ASSERT_TRUE(ini::write_string(link, "A", "k", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "[A]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2); // no temporary left
}

TEST_F(IniFileTest, SaveFailsCleanlyWhenTheDirectoryIsMissing) {
    IniDocument doc;
    ASSERT_TRUE(doc.set("A", "k", "1"));
    const IniStatus s = ini::save(file("no/such/dir/x.ini"), doc);
    EXPECT_FALSE(s);
    EXPECT_NE(s.error.find("x.ini"), std::string::npos) << s.error;
}

} // namespace
} // namespace nw
