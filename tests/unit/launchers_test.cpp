// The launchers: which terminal runs a program, the argument vectors the commands start, what the
// operator is told when a program is missing, and that a started program gets exactly its
// arguments (stand-in programs record theirs; nothing passes through a shell).
#include "commands/launchers.h"
#include "marker_workstation.h"
#include "platform/process.h"
#include "scripted_operator.h"
#include "tools/launchers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace nw;
namespace fs = std::filesystem;

namespace {

using Argv = std::vector<std::string>;

// An environment of given variables and given programs (name -> full name).
LaunchEnvironment fake_environment(std::map<std::string, std::string> variables,
                                   std::map<std::string, std::string> programs) {
    // The lambdas copy the maps, so the environment stays usable after the caller's maps are gone.
    LaunchEnvironment env;
    env.getenv = [variables](const char* name) -> std::optional<std::string> {
        const auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
    env.find_program = [programs](const std::string& name) -> std::optional<std::string> {
        const auto it = programs.find(name);
        if (it == programs.end()) return std::nullopt;
        return it->second;
    };
    return env;
}

TEST(TerminalCommand, FollowsTheDesktopConventionsInOrder) {
    const Argv inner = {"telnet", "198.18.1.5"};
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        std::map<std::string, std::string> programs;
        std::optional<Argv> expected;
    };
    // The order tested: TERMINAL, then xdg-terminal-exec, which gets the command without "-e",
    // then x-terminal-emulator. "xterm -hold" is looked up as a single name and is not found. In
    // the last case an installed xterm is not taken on its own.
    const Case cases[] = {
        {"the user's TERMINAL first",
         {{"TERMINAL", "kitty"}},
         {{"kitty", "/usr/bin/kitty"},
          {"xdg-terminal-exec", "/usr/bin/xdg-terminal-exec"},
          {"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}},
         Argv{"/usr/bin/kitty", "-e", "telnet", "198.18.1.5"}},
        {"a TERMINAL that names no program is passed over",
         {{"TERMINAL", "gone"}},
         {{"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}},
         Argv{"/usr/bin/x-terminal-emulator", "-e", "telnet", "198.18.1.5"}},
        {"a TERMINAL with arguments is one name, not a command line",
         {{"TERMINAL", "xterm -hold"}},
         {{"xterm", "/usr/bin/xterm"}},
         std::nullopt},
        {"the desktop's default-terminal launcher takes the program as it is",
         {},
         {{"xdg-terminal-exec", "/usr/bin/xdg-terminal-exec"},
          {"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}},
         Argv{"/usr/bin/xdg-terminal-exec", "telnet", "198.18.1.5"}},
        {"then the system's chosen terminal",
         {},
         {{"x-terminal-emulator", "/etc/alternatives/x-terminal-emulator"}},
         Argv{"/etc/alternatives/x-terminal-emulator", "-e", "telnet", "198.18.1.5"}},
        {"none at all", {{"TERMINAL", "gone"}}, {{"xterm", "/usr/bin/xterm"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The expected value may be nullopt, so the optionals are compared whole.
        EXPECT_EQ(terminal_command(inner, fake_environment(c.variables, c.programs)), c.expected) << c.what;
    }
}

TEST(LauncherCommands, ArgumentVectors) {
    const Ipv4 ip = *parse_ipv4("198.18.1.5");
    EXPECT_EQ(device_url(ip), "http://198.18.1.5");
    EXPECT_EQ(telnet_command(ip), (Argv{"telnet", "198.18.1.5"}));
    // ping is bounded to four probes and a 20-second deadline.
    EXPECT_EQ(ping_command(ip), (Argv{"ping", "-c", "4", "-w", "20", "198.18.1.5"}));
    EXPECT_EQ(ping_console_command("/opt/nw/nodeweave-utility", ip),
              (Argv{"/opt/nw/nodeweave-utility", "--ping-console", "198.18.1.5"}));
}

// Records what the commands would start and open.
class RecordingLauncher : public Launcher {
  public:
    std::map<std::string, std::string> programs = {{"telnet", "/usr/bin/telnet"},
                                                   {"x-terminal-emulator", "/usr/bin/x-terminal-emulator"}};
    std::map<std::string, std::string> variables;
    int start_error = 0;
    bool open_ok = true;
    std::vector<Argv> started;
    std::vector<std::string> opened;

    int start(const Argv& argv) override {
        started.push_back(argv);
        return start_error;
    }
    bool open_url(const std::string& url) override {
        opened.push_back(url);
        return open_ok;
    }
    LaunchEnvironment environment() override { return fake_environment(variables, programs); }
    std::string self_program() override { return "/opt/nw/nodeweave-utility"; }
};

struct LauncherFixture : ::testing::Test {
    nw::testing::ScriptedOperator op;
    nw::testing::MarkerWorkstation workstation;
    // c is built from op and workstation, so it is declared after them; the launcher pointer is
    // set in SetUp.
    CommandContext c{op, workstation};
    RecordingLauncher launcher;
    DeviceRecord device;
    void SetUp() override {
        device.ip = *parse_ipv4("198.18.1.5");
        c.launcher = &launcher;
        // One selected device, which is also the focused one.
        c.selection = {{&device}, &device};
        // The gate has nothing to do for a device found by a unicast search.
        c.search_type = SearchType::ip;
    }
    // The format strings of shown messages only, so tests compare which text was chosen, not how
    // it was filled in.
    std::vector<std::string> formats() const {
        std::vector<std::string> out;
        for (const auto& s : op.shown)
            if (s.kind == "message") out.push_back(s.format);
        return out;
    }
};

TEST_F(LauncherFixture, BrowserOpensThePageEvenWhenPortEightyIsSilent) {
    // The page opens whether or not the probe of the device's address answers; only the outcome
    // and the no_web notice differ.
    for (const bool answers : {true, false}) {
        op.shown.clear();
        launcher.opened.clear();
        Ipv4 probed = 0;
        const Report r = config_by_browser(c, [&](Ipv4 ip, const ChannelTimings&) {
            probed = ip;
            return answers;
        });
        EXPECT_EQ(probed, device.ip);
        EXPECT_EQ(launcher.opened, (std::vector<std::string>{"http://198.18.1.5"}));
        EXPECT_TRUE(launcher.started.empty());
        if (answers) {
            EXPECT_TRUE(formats().empty());
            EXPECT_EQ(r.outcome, Outcome::done);
        } else {
            EXPECT_EQ(formats(), (std::vector<std::string>{launch_text::no_web}));
            EXPECT_EQ(r.outcome, Outcome::not_supported);
        }
    }
    // No default handler: said, naming the page.
    op.shown.clear();
    // With no handler for the URL, no_browser is shown and its text names the page.
    launcher.open_ok = false;
    config_by_browser(c, [](Ipv4, const ChannelTimings&) { return true; });
    ASSERT_EQ(formats(), (std::vector<std::string>{launch_text::no_browser}));
    EXPECT_NE(op.shown.back().text.find("http://198.18.1.5"), std::string::npos);
}

TEST_F(LauncherFixture, TelnetAndPingRunInATerminal) {
    EXPECT_EQ(config_by_telnet(c).outcome, Outcome::done);
    EXPECT_EQ(ping_device(c).outcome, Outcome::done);
    ASSERT_EQ(launcher.started.size(), 2u);
    // Both commands run in the terminal through "-e"; ping starts this program again with
    // --ping-console.
    EXPECT_EQ(launcher.started[0], (Argv{"/usr/bin/x-terminal-emulator", "-e", "telnet", "198.18.1.5"}));
    EXPECT_EQ(launcher.started[1], (Argv{"/usr/bin/x-terminal-emulator", "-e", "/opt/nw/nodeweave-utility",
                                         "--ping-console", "198.18.1.5"}));
    EXPECT_TRUE(formats().empty());
}

TEST_F(LauncherFixture, MissingProgramsAreNamed) {
    struct Case {
        const char* what;
        bool telnet_installed;
        bool terminal_installed;
        int start_error;
        const char* telnet_text; // what "Config by Telnet" says; null: nothing
        const char* ping_text;   // what "Ping..." says
    };
    // Ping needs no telnet client, so a missing client leaves "Ping..." silent. A missing terminal
    // or a failed start stops both commands.
    const Case cases[] = {
        {"no telnet client", false, true, 0, launch_text::no_telnet, nullptr},
        {"no terminal", true, false, 0, launch_text::no_terminal, launch_text::no_terminal},
        {"the start fails", true, true, EACCES, launch_text::not_started, launch_text::not_started},
    };
    for (const Case& k : cases) {
        launcher.programs.clear();
        if (k.telnet_installed) launcher.programs["telnet"] = "/usr/bin/telnet";
        if (k.terminal_installed) launcher.programs["x-terminal-emulator"] = "/usr/bin/x-terminal-emulator";
        launcher.start_error = k.start_error;
        // Each command is paired with the text expected from it, so one loop runs both commands
        // per case.
        for (const auto& [command, text] :
             {std::pair{&config_by_telnet, k.telnet_text}, {&ping_device, k.ping_text}}) {
            op.shown.clear();
            const Report r = command(c);
            if (text) {
                EXPECT_EQ(formats(), (std::vector<std::string>{text})) << k.what;
                EXPECT_NE(r.outcome, Outcome::done) << k.what;
            } else {
                EXPECT_TRUE(formats().empty()) << k.what;
            }
        }
    }
}

TEST_F(LauncherFixture, NothingWithoutAFocusedDevice) {
    // An empty selection leaves no focused device: every command reports nothing and starts or
    // opens nothing.
    c.selection = {};
    EXPECT_EQ(config_by_telnet(c).outcome, Outcome::nothing);
    EXPECT_EQ(ping_device(c).outcome, Outcome::nothing);
    EXPECT_EQ(config_by_browser(c, [](Ipv4, const ChannelTimings&) { return true; }).outcome,
              Outcome::nothing);
    EXPECT_TRUE(launcher.started.empty());
    EXPECT_TRUE(launcher.opened.empty());
}

// Real starts of stand-in programs that write their arguments, one per line, to a file.
struct StandIns : ::testing::Test {
    fs::path dir;
    std::string old_path;
    void SetUp() override {
        // The process id keeps the directories of concurrent runs apart.
        dir = fs::temp_directory_path() / ("nw-launch-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // PATH is saved here because the tests replace it, and TearDown restores it.
        if (const char* p = std::getenv("PATH")) old_path = p;
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    // Writes a shell script that records $0 and each argument, one per line, into <name>.args.
    void stand_in(const std::string& name) {
        const fs::path file = dir / name;
        const std::string args = (dir / name).string() + ".args";
        // Written aside and moved into place, so a reader never sees half of it.
        std::ofstream(file) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                            << args << ".tmp\"\n/bin/mv \"" << args << ".tmp\" \"" << args << "\"\n";
        // owner_all includes execute permission, so the script can be started.
        fs::permissions(file, fs::perms::owner_all);
    }
    // The recorded arguments, waited for within a bound (a detached start does not wait).
    Argv recorded(const std::string& name) {
        const fs::path file = dir / (name + ".args");
        // Waits at most 500 × 10 ms, five seconds, for the file to appear.
        for (int i = 0; i < 500 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Argv args;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        return args;
    }
};

TEST_F(StandIns, ProgramsGetExactlyTheirArguments) {
    stand_in("x-terminal-emulator");
    ::setenv("PATH", dir.c_str(), 1);
    EXPECT_EQ(find_program("x-terminal-emulator"), (dir / "x-terminal-emulator").string());
    EXPECT_EQ(find_program("telnet"), std::nullopt);
    // Characters a shell would act on reach the program untouched.
    const Argv argv = {"x-terminal-emulator", "-e", "a b", "$(id)", "; rm -rf x", "'q'"};
    // start returns 0 once the program has been started.
    EXPECT_EQ(system_launcher().start(argv), 0);
    Argv expected = argv;
    // The first recorded line is the full path found on PATH, not the name given.
    expected[0] = (dir / "x-terminal-emulator").string();
    EXPECT_EQ(recorded("x-terminal-emulator"), expected);
    // A program found nowhere is reported as ENOENT rather than as a start.
    EXPECT_EQ(system_launcher().start({"not-installed-anywhere"}), ENOENT);
}

TEST_F(StandIns, PingConsoleRunsTheBoundedPingThenWaitsForEnter) {
    stand_in("ping");
    ::setenv("PATH", dir.c_str(), 1);
    const char* argv[] = {"nodeweave-utility", "--ping-console", "198.18.1.5"};
    std::istringstream in("\n");
    std::ostringstream out;
    // The console runs ping, asks for Enter, reads the line given in "in", and returns exit code
    // 0.
    EXPECT_EQ(run_ping_console_if_asked(3, argv, in, out), 0);
    EXPECT_EQ(recorded("ping"), (Argv{(dir / "ping").string(), "-c", "4", "-w", "20", "198.18.1.5"}));
    EXPECT_NE(out.str().find("Press Enter"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2); // no file left behind

    const char* other[] = {"nodeweave-utility", "--verbose"};
    // Without --ping-console there is nothing to do, and nullopt lets the caller carry on.
    EXPECT_EQ(run_ping_console_if_asked(2, other, in, out), std::nullopt);
    const char* bad[] = {"nodeweave-utility", "--ping-console", "198.18.1"};
    // An address that does not parse gives exit code 2.
    EXPECT_EQ(run_ping_console_if_asked(3, bad, in, out), 2);
}

} // namespace
