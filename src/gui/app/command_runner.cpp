/*
 * Runs each desktop command inside a fresh Session. The constructor picks the forms: either the
 * ones it is given or the desktop dialogs, which it owns in QtForms. run() builds a
 * DiscoveryWorkstation over the document's discovery service, whose marker and tip callbacks drive
 * the device list. It fills a CommandContext from the list's selection and the document's state,
 * calls the command and then emits commands_changed. Device commands pass the context to core
 * functions, while the search commands show their dialogs here with discovery paused, store the
 * choices in the document and send requests. rescan and options run without a Session and emit
 * commands_changed themselves.
 */
#include "app/command_runner.h"

#include "app/document.h"
#include "common/text.h"
#include "commands/device_actions.h"
#include "commands/discovery_workstation.h"
#include "commands/login_commands.h"
#include "commands/snmp.h"
#include "commands/port_sheet.h"
#include "dialogs/config/com_port_sheet.h"
#include "dialogs/config/snmp_dialog.h"
#include "commands/parameter.h"
#include "dialogs/discovery/add_device_dialog.h"
#include "dialogs/discovery/broadcast_search_dialog.h"
#include "dialogs/discovery/ip_search_dialog.h"
#include "dialogs/discovery/mac_search_dialog.h"
#include "dialogs/firmware/firmware_dialogs.h"
#include "dialogs/firmware/parameter_dialogs.h"
#include "dialogs/maintenance/erase_dialogs.h"
#include "dialogs/network/network_settings_dialog.h"
#include "dialogs/options_dialog.h"
#include "dialogs/security/login_dialogs.h"
#include "dialogs/settingsfile/settings_file_dialogs.h"
#include "dialogs/tools/operation_area_dialog.h"
#include "commands/linkora.h"
#include "platform/adapters.h"
#include "tools/launchers.h"
#include "view/device_list_view.h"

#include <QDesktopServices>
#include <QUrl>

namespace nw::gui {

// The desktop dialogs as the commands' forms.
struct CommandRunner::QtForms {
    // Every dialog set is parented to the same window, and those that talk to the operator also
    // take the Operator.
    QtForms(Operator& op, QWidget* window)
        : security(op, window), network(op, window), erase(window), settings_files(op, window), snmp(op, window),
          com_port(op, window), firmware(op, window), parameter(op, window),
          area(window) {}
    QtSecurityForms security;
    QtNetworkForm network;
    QtEraseForms erase;
    QtSettingsFileForms settings_files;
    QtSnmpForm snmp;
    QtPortSheetForm com_port;
    QtFirmwareForms firmware;
    QtParameterForms parameter;
    QtOperationAreaForm area;
    // Registers each dialog under the prompt type the core asks for. Some sets register several
    // prompts through their own provide_to, and the rest are registered directly under one prompt
    // type.
    void provide_to(FormSet& forms) {
        forms.provide<OperationAreaPrompt>(area);
        firmware.provide_to(forms);
        parameter.provide_to(forms);
        security.provide_to(forms);
        forms.provide<NetworkSettingsPrompt>(network);
        erase.provide_to(forms);
        settings_files.provide_to(forms);
        forms.provide<SnmpPrompt>(snmp);
        forms.provide<PortSheetPrompt>(com_port);
    }
};

// Outside programs as the desktop starts them: pages through the toolkit's default handler (which
// follows the desktop's own settings), programs from argument vectors.
class QtLauncher : public SystemLauncher {
public:
    // Converts the UTF-8 string to a QString and returns whether the desktop accepted the URL.
    bool open_url(const std::string& url) override { return QDesktopServices::openUrl(QUrl(qs(url))); }
};

// One command's context: the workstation over discovery, with the list's markers and tips.
struct CommandRunner::Session {
    // Each command gets a new workstation and context, so nothing a previous command set on them
    // carries over. The selection is taken from the list once, when the session starts.
    Session(CommandRunner& r)
        : workstation(r.document_.discovery()), context(r.op_, workstation) {
        DeviceListView& list = r.list_;
        // The callbacks capture the list by reference. They are valid only while the runner's list
        // exists, which holds for the Session's lifetime.
        workstation.on_marker = [&list](DeviceRecord& record, std::string_view m, bool on) {
            list.set_row_marker(record, m, on);
        };
        workstation.on_hide_tip = [&list] { list.hide_tip(); };
        workstation.on_paused = [&list](bool paused) { list.suspend_tips(paused); };
        context.selection = list.selection();
        context.forms = r.forms_;
        context.profile = &r.document_.store();
        context.passwords = &r.document_.passwords();
        context.search_type = r.document_.criteria().search_type;
        context.launcher = r.launcher_;
        context.reachability = r.reachability_;
        // The catalog is looked up again for every command, so edits to the model file take effect
        // at the next command.
        context.exchange.catalog = ModelCatalog::find_default();
        // Keeps what this command read, so catalog() and the enabling rules agree with the last
        // command that ran.
        r.catalog_ = context.exchange.catalog;
    }
    DiscoveryWorkstation workstation;
    CommandContext context;
};

// Starts with the program's own launcher. set_launcher(nullptr) falls back to it later.
CommandRunner::CommandRunner(Document& document, DeviceListView& list, Operator& op, QWidget* window,
                             const FormSet* forms)
    : QObject(window), document_(document), list_(list), op_(op), window_(window),
      catalog_(ModelCatalog::find_default()),
      own_launcher_(std::make_unique<QtLauncher>()), launcher_(own_launcher_.get()) {
    if (forms) {
        forms_ = *forms;
    } else {
        // Kept in qt_forms_ so the dialogs live as long as the runner, not just one command.
        qt_forms_ = std::make_unique<QtForms>(op, window);
        qt_forms_->provide_to(forms_);
    }
}

CommandRunner::~CommandRunner() = default;

// Every device command hides the list's tip before it starts.
template <class Command> void CommandRunner::run(Command command) {
    list_.hide_tip();
    {
        Session s(*this);
        command(s.context);
    }
    Q_EMIT commands_changed();
}

void CommandRunner::login(bool after_manual_add) {
    run([after_manual_add](CommandContext& c) {
        // Set before the core login runs, so it knows it follows add_device.
        c.after_manual_add = after_manual_add;
        nw::login(c);
    });
}
void CommandRunner::logout() { run([](CommandContext& c) { nw::logout(c); }); }
void CommandRunner::change_password() { run([](CommandContext& c) { nw::change_password(c); }); }
void CommandRunner::network_settings() {
    // Passes the probe held at call time, which is either ICMP or what set_address_probe
    // installed.
    run([this](CommandContext& c) { nw::network_settings(c, address_probe_); });
}
void CommandRunner::locate() { run([](CommandContext& c) { toggle_locate(c); }); }
void CommandRunner::reboot() { run([](CommandContext& c) { nw::reboot(c); }); }
void CommandRunner::erase() { run([](CommandContext& c) { nw::erase(c); }); }
void CommandRunner::export_settings() { run([](CommandContext& c) { export_settings_with_dialog(c); }); }
void CommandRunner::import_settings() { run([](CommandContext& c) { import_settings_with_dialog(c); }); }
void CommandRunner::snmp() { run([](CommandContext& c) { snmp_settings(c); }); }
void CommandRunner::com_port() { run([](CommandContext& c) { configure_com_ports(c); }); }

void CommandRunner::firmware_download() {
    run([this](CommandContext& c) {
        FirmwareRequest request;
        // The fallback programs are copied into each request, so later set_download_tools calls
        // affect only later downloads.
        request.gateway_tool = gateway_tool_;
        request.lu_tool = lu_tool_;
        QWidget* owner = window_;
        request.remind = [owner](const DeviceRecord& d) { show_firmware_reminder(d, owner); };
        std::vector<FirmwareDeviceResult> results;
        download_firmware_with_dialog(c, request, &results);
        // With zero or one result no summary dialog is shown. With two or more, it lists every
        // device's outcome.
        if (results.size() > 1) FirmwareResultsDialog(results, window_).exec();
    });
}

void CommandRunner::parameter_download() {
    run([](CommandContext& c) { download_parameter_file(c); });
}
void CommandRunner::config_by_browser() {
    run([this](CommandContext& c) { nw::config_by_browser(c, web_probe_); });
}
void CommandRunner::config_by_telnet() { run([](CommandContext& c) { nw::config_by_telnet(c); }); }
void CommandRunner::ping() { run([](CommandContext& c) { ping_device(c); }); }
void CommandRunner::linkora() { run([](CommandContext& c) { nw::linkora(c, PairingOperation::link); }); }
void CommandRunner::linkora_un() { run([](CommandContext& c) { nw::linkora(c, PairingOperation::unlink); }); }

void CommandRunner::broadcast_search() {
    run([this](CommandContext& c) {
        // Holds periodic discovery for the whole command, including the dialog, and releases it
        // when the lambda returns on any path.
        DiscoveryPause pause(c.workstation);
        BroadcastSearchDialog dialog(document_.store(), document_.settings().broadcast, op_, window_);
        // On Cancel nothing in the document changes and no request is sent.
        if (dialog.exec() != QDialog::Accepted) return;
        // The chosen address is stored, then pushed to discovery by sync_discovery_settings before
        // the endpoint is made and requests go out.
        document_.settings().broadcast = dialog.address();
        document_.sync_discovery_settings();
        document_.clear_rows_for_search(SearchType::broadcast);
        document_.discovery().ensure_endpoint();
        document_.discovery().send_requests();
    });
}

void CommandRunner::search_by_ip() {
    run([this](CommandContext& c) {
        // Periodic cycles resume afterwards.
        DiscoveryPause pause(c.workstation);
        IpSearchDialog dialog(document_.store(), op_, window_);
        if (dialog.exec() != QDialog::Accepted) return;
        SearchCriteria& criteria = document_.criteria();
        criteria.singles = dialog.singles();
        criteria.ranges = dialog.ranges();
        criteria.range_rate = dialog.rate();
        document_.clear_rows_for_search(SearchType::ip);
        DiscoveryService& discovery = document_.discovery();
        discovery.ensure_endpoint();
        // With only single addresses the requests go out directly on the window thread, with no
        // progress dialog and no mark_sweep_done.
        if (criteria.ranges.empty()) {
            discovery.send_requests();
            return;
        }
        // A sweep can take minutes at a low rate: it runs off the window thread behind a progress
        // dialog, so the window keeps painting, replies are listed as they come and Cancel ends it.
        op_.run_blocking("Searching devices by IP addresses...", [&](const std::atomic<bool>& cancel) {
            // cancel is the flag run_blocking sets when the operator presses Cancel. The callback
            // reports progress as a percentage: 50 sent of 200 gives 25, and a total of 0 gives
            // 100.
            discovery.send_requests(&cancel, [this](std::uint64_t sent, std::uint64_t total) {
                op_.progress(static_cast<int>(total ? sent * 100 / total : 100), {});
            });
        });
        // Reached once run_blocking returns, whether the sweep finished or was cancelled.
        discovery.mark_sweep_done();
    });
}

void CommandRunner::search_by_mac() {
    run([this](CommandContext& c) {
        DiscoveryPause pause(c.workstation);
        MacSearchDialog dialog(document_.store(), document_.criteria(), op_, window_);
        if (dialog.exec() != QDialog::Accepted) return;
        SearchCriteria& criteria = document_.criteria();
        criteria.macs = dialog.macs();
        criteria.mac_range = dialog.mac_range();
        criteria.mac_from = dialog.from();
        criteria.mac_to = dialog.to();
        document_.clear_rows_for_search(SearchType::mac);
        document_.discovery().ensure_endpoint();
        document_.discovery().send_requests();
    });
}

void CommandRunner::rescan() {
    // Does nothing when the document refuses a rescan, and then no signals are emitted.
    if (!document_.can_rescan()) return;
    list_.hide_tip();
    document_.discovery().rescan();
    // rescan changes the device table directly, so the count is announced here rather than through
    // a command.
    Q_EMIT document_.device_count_changed(document_.table().count());
    Q_EMIT commands_changed();
}

void CommandRunner::add_device() {
    // Stays -1 when the dialog is cancelled, so the later steps are skipped.
    int row = -1;
    run([&](CommandContext& c) {
        DiscoveryPause pause(c.workstation);
        AddDeviceDialog dialog(op_, window_);
        if (dialog.exec() != QDialog::Accepted) return;
        const std::string model = ss(dialog.model());
        // The port count comes from this session's catalog for the chosen model text.
        row = document_.discovery().add_manual_device(dialog.ip(), dialog.netmask(), dialog.gateway(), model,
                                                      c.exchange.catalog.port_count(model));
    });
    if (row < 0) return;
    list_.select_only(row);
    // The new device is the only selection, so login(true) acts on it alone.
    login(true);
}

void CommandRunner::options() {
    AppSettings& s = document_.settings();
    SearchCriteria& criteria = document_.criteria();
    // Snapshot used both to fill the dialog and to compare afterwards, so only the values that
    // changed trigger an endpoint swap or a rescan.
    const OptionsValues before{s.search_seconds, s.show_tips != 0, criteria.terminal_only, s.nic_selection};
    DiscoveryService& discovery = document_.discovery();
    list_.suspend_tips(true);
    // Replies are not taken in while the dialog is open. Both the cancel path and the accept path
    // resume receiving.
    discovery.pipeline().pause_receiving();
    OptionsDialog dialog(before, list_adapter_addresses(), window_);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Tips are restored before the branch, so both outcomes leave them enabled.
    list_.suspend_tips(false);
    if (!accepted) {
        discovery.pipeline().resume_receiving();
        return;
    }
    const OptionsValues after = dialog.values();
    s.search_seconds = after.search_seconds;
    s.show_tips = after.show_tips ? 1 : 0;
    s.nic_selection = after.nic_index;
    if (after.nic_index > 0 && after.nic_index <= static_cast<int>(dialog.entries().size()))
        s.nic_bind_ip = dialog.entries()[static_cast<std::size_t>(after.nic_index - 1)].address.substr(0, 15);
    document_.sync_discovery_settings();
    // The endpoint is replaced only if one exists and the adapter choice changed. Otherwise the
    // next ensure_endpoint builds it with the new settings.
    if (discovery.endpoint() != nullptr && after.nic_index != before.nic_index) discovery.replace_endpoint();
    discovery.restart_search_period();
    discovery.pipeline().resume_receiving();
    // A change to terminal-only triggers a rescan, which emits commands_changed itself before the
    // emit below.
    if (after.terminal_only != before.terminal_only) {
        criteria.terminal_only = after.terminal_only;
        s.terminal_only = after.terminal_only ? 1 : 0;
        rescan();
    }
    Q_EMIT commands_changed();
}

} // namespace nw::gui
