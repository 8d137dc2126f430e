// The desktop program's host of commands: for each it builds the command context over the
// workbench (the list's selection, the workstation over discovery with the list's markers and
// tips, the exchange settings, the profile store, the forms), runs the command — a core command,
// or a search whose dialog lives here — and announces that command states may have changed.
#pragma once

#include "commands/command_context.h"
#include "commands/firmware.h"
#include "commands/launchers.h"
#include "commands/network_settings.h"
#include "firmware/download_tools.h"

#include <QObject>

#include <memory>

class QWidget;

namespace nw::gui {

class Document;
class DeviceListView;

class CommandRunner : public QObject {
    Q_OBJECT
public:
    // `forms`: the forms to show (tests give scripted ones); the desktop dialogs when null.
    CommandRunner(Document& document, DeviceListView& list, Operator& op, QWidget* window,
                  const FormSet* forms = nullptr);
    ~CommandRunner() override;

    // The probe of a new static address (an ICMP echo unless replaced, as tests do).
    void set_address_probe(AddressProbe probe) { address_probe_ = std::move(probe); }
    // The fallback download programs of the firmware command.
    void set_download_tools(ToolHook gateway, ToolHook lu) {
        gateway_tool_ = std::move(gateway);
        lu_tool_ = std::move(lu);
    }
    // How outside programs start (the desktop's own means unless replaced, as tests do), and the
    // probe of a device's web server.
    void set_launcher(Launcher* launcher) { launcher_ = launcher ? launcher : own_launcher_.get(); }
    void set_web_probe(WebProbe probe) { web_probe_ = std::move(probe); }
    // The subnet-reachability gate the commands pass; none (every device passes) until set.
    void set_reachability_gate(ReachabilityGate* gate) { reachability_ = gate; }
    ReachabilityGate* reachability_gate() const { return reachability_; }

    // The device commands, on the list's selection.
    void login(bool after_manual_add = false);
    void logout();
    void change_password();
    void network_settings();
    void locate();
    void reboot();
    void erase();
    void export_settings();
    void import_settings();
    void snmp();
    void com_port();

    // The model capability file as the last command read it (the enabling rules ask it).
    const ModelCatalog& catalog() const { return catalog_; }
    void firmware_download();
    void parameter_download();
    void config_by_browser();
    void config_by_telnet();
    void ping();
    void linkora();
    void linkora_un();

    // The search commands and what goes with them.
    void broadcast_search();
    void search_by_ip();
    void search_by_mac();
    void rescan();
    void add_device();
    void options();

Q_SIGNALS:
    // A command ended: what is enabled may have changed.
    void commands_changed();

private:
    struct Session;
    // Runs `command` with a fresh context, then announces the change.
    template <class Command> void run(Command command);

    Document& document_;
    DeviceListView& list_;
    Operator& op_;
    QWidget* window_;
    struct QtForms;
    std::unique_ptr<QtForms> qt_forms_;
    FormSet forms_;
    AddressProbe address_probe_ = icmp_address_probe();
    ModelCatalog catalog_;
    ToolHook gateway_tool_ = gateway_tool_hook(), lu_tool_ = lu_tool_hook();
    std::unique_ptr<Launcher> own_launcher_;
    Launcher* launcher_ = nullptr;
    WebProbe web_probe_ = tcp_web_probe();
    ReachabilityGate* reachability_ = nullptr;
};

} // namespace nw::gui
