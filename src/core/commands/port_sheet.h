// "COM &Port...": the settings of every serial port of a logged-in device, one page per port. A
// page reads its port the first time it is shown, the operator edits it, and on OK every port is
// written back — optionally to every selected, logged-in device of the same model — and the
// configured devices restart.
//
// PortSheet is the sheet without its widgets: the pages' settings, their three link mode copies and
// their controls as plain values, and the sheet's rules (Refresh, "Apply to all serial ports", the
// local port check, the page's OK). The desktop sheet mirrors the controls in widgets; tests and the
// command line drive it directly. It reads from the device through the command, which runs the
// exchanges off the window thread.
#pragma once

#include "commands/command_context.h"
#include "commands/port_page.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nw {

namespace port_text {
inline constexpr const char* no_ports = "There is no COM port in Model=%s";
inline constexpr const char* title = "COM Ports Setting (%s, %d.%d.%d.%d)";
inline constexpr const char* lan_mismatch = "un match %d, %d";
inline constexpr const char* port_bind_same = "port bind same %d";
inline constexpr const char* set_failed = "Can not successfully set COM properties to COM%d of the device(%s, %d.%d.%d.%d)!";
inline constexpr const char* set_ok = "Set COMs' properties to devices successfully!";
inline constexpr const char* local_port_taken = "The local port has been set to COM%d!";
inline constexpr const char* reading = "Reading the COM port settings...";
inline constexpr const char* writing = "Writing the settings of COM%d...";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {no_ports, title, lan_mismatch, port_bind_same, set_failed,
                                      set_ok, local_port_taken, reading, writing};
} // namespace port_text

// The model whose ports are checked for their LAN port and for two ports bound to one local port.
inline constexpr const char* kPortCheckModel = "Brannoc";

// What the sheet is about.
struct PortSheetSetup {
    std::string model;
    Ipv4 ip = 0;
    std::string config_type;
    PageTemplate page_template = PageTemplate::other;
    int port_count = 0;
    int udp_groups = 8;          // "UDPDestinations" of the model
    bool two_lan_udp = false;    // UDP over two LAN ports from "O&ption..."
    std::uint32_t device_serial_ports = 0;
    int selected_count = 1;      // "Apply for all selected devices with the same model" needs 2
    bool lu() const { return page_template == PageTemplate::large; }
    bool zema() const { return page_template == PageTemplate::medium; }
};

// One read of a port: its settings and, for the Lu family, the data the device keeps for its other
// two link modes, laid over the copies handed in.
struct PortRead {
    int port = 0;
    bool stored = false; // ask for the stored data of the modes other than the port's own
    std::array<PortSettings, 3> copies{};
    std::optional<PortSettings> settings; // the result; nothing when the read failed
};
// Runs the reads (the command: off the window thread). `quiet`: failures are not told.
using PortReader = std::function<void(std::vector<PortRead>& reads, bool quiet)>;

// The widgets of a page, when it has them: the sheet takes their state before it uses a page's
// controls and hands them back after it changed them.
class PageView {
public:
    virtual ~PageView() = default;
    virtual void pull(PageControls& controls) = 0;
    virtual void push(const PageControls& controls) = 0;
};

struct PortPage {
    int port = 1; // from 1; the caption is "COM%d"
    std::optional<PortSettings> current;
    std::array<PortSettings, 3> copies{}; // TCP server, TCP client, UDP: what the link mode pages edit
    bool valid = true;
    std::optional<PageControls> controls; // from the page's first showing on
    PageView* view = nullptr;
};

enum class SheetPart { link, serial };
enum class LocalPortKind { tcp_server, udp };

class PortSheet {
public:
    PortSheet(PortSheetSetup setup, Operator& op, PortReader reader);

    const PortSheetSetup& setup() const { return setup_; }
    const PageLayout& layout() const { return page_layout(setup_.page_template); }
    int page_count() const { return static_cast<int>(pages_.size()); }
    PortPage& page(int i) { return pages_.at(static_cast<std::size_t>(i)); }
    const PortPage& page(int i) const { return pages_.at(static_cast<std::size_t>(i)); }

    // "Apply for all selected devices with the same model".
    bool apply_to_same_model = false;
    bool apply_to_same_model_enabled() const { return setup_.selected_count > 1; }

    // The page's first showing: it gets its controls, and either shows the settings it already has
    // or reads them (Refresh).
    void show_page(int i);
    // "&Refresh": reads the port; on failure nothing changes. True when it read.
    bool refresh(int i);
    // A link mode radio: the mode's page is created the first time, from the mode's copy.
    void choose_mode(int i, std::uint8_t mode);
    // The page's controls into its settings (the page's OK, and before "Apply to all serial
    // ports"): a link mode page that refuses its input is named, and nothing is taken.
    std::optional<LinkProblem> take_settings(int i);
    // "Apply to all serial ports": the sender's link part (with each receiver's local port moved
    // by the difference of the port numbers) or serial part to every other page.
    std::optional<LinkProblem> apply_to_all(int i, SheetPart part);
    // Whether another page's settings use a local port; tells the operator which one. The port
    // number of that page, or 0.
    int port_in_use(int i, LocalPortKind kind, std::uint32_t value);
    // "O&ption..." of the ZEMA page accepted on the copy of `mode` (3 with `two_lan`: mode 4).
    void option_accepted(int i, std::uint8_t mode, bool two_lan);
    // The sheet's OK: every shown page takes its controls. The first page that refuses, with why.
    struct Refusal {
        int page;
        LinkProblem problem;
    };
    std::optional<Refusal> accept();

private:
    void read_into(std::vector<int> pages, bool quiet);
    void show_controls(PortPage& p);
    void create_mode_page(PortPage& p, std::uint8_t mode, bool refill);
    std::optional<LinkProblem> take_mode_page(PortPage& p, std::uint8_t mode);
    void pull(PortPage& p);
    void push(PortPage& p);

    PortSheetSetup setup_;
    Operator& op_;
    PortReader reader_;
    std::vector<PortPage> pages_;
};

struct PortSheetAnswer {
    bool apply_to_same_model = false;
};
// The sheet as a form: the front end shows `sheet` and answers when OK passed PortSheet::accept().
struct PortSheetPrompt {
    using Answer = PortSheetAnswer;
    static constexpr const char* kTitle = "COM Ports Setting";
    PortSheet* sheet = nullptr;
    OperatorText title; // "COM Ports Setting (%s, %d.%d.%d.%d)"
};

// The command is offered for a focused, logged-in device.
bool can_configure_ports(const DeviceSelection& selection);

// The sheet for the focused device (its model's port count, template and UDP groups); nothing with
// the "no COM port" message when the model has no serial port.
PortSheetSetup port_sheet_setup(const DeviceRecord& device, const DeviceSelection& selection,
                                const ModelCatalog& catalog);

// What after_port_set of the virtual COM follow-up is told for settings just written.
struct PortFollowUp {
    std::uint16_t tcp_port = 0;
    int role = 2; // 1 TCP server, 0 TCP client (and mode 0), 2 any other mode
    bool virtual_com = false;
};
PortFollowUp port_follow_up(const PortSettings& written, bool lu_family);

// The command. Per device a port: done, or refused / unreachable when its settings could not be
// read or written (told with the failure text); cancelled when the sheet or the connection
// warning was declined.
Report configure_com_ports(CommandContext& c);

} // namespace nw
