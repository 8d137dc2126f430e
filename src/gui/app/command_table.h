// The desktop program's commands as one table: an id, the menu text and status tip, the shortcut,
// the toolbar picture, the handler and when it is enabled (or checked). Menus and the toolbar are
// laid out from ids; a command without a handler is not built yet and stays disabled.
#pragma once

#include "app/icons.h"

#include <QKeySequence>

#include <functional>
#include <optional>

namespace nw::gui {

enum class CommandId {
    broadcast_search,
    search_by_ip,
    search_by_mac,
    exit,
    network,
    snmp,
    com_port,
    locate,
    reboot,
    erase,
    import_settings,
    export_settings,
    config_by_browser,
    config_by_telnet,
    ping,
    linkora,
    linkora_un,
    topology,
    construct_ring,
    options,
    login,
    logout,
    change_password,
    firmware_download,
    parameter_download,
    toggle_configuration,
    allocate_vcom,
    add_vcom,
    apply_vcom,
    control_panel,
    port_monitor,
    trace_window,
    remove_vcom_devices,
    about,
    add_device,
    select_all,
    rescan,
    sort_model,
    sort_ip,
    sort_mac,
    sort_status,
    sort_kernel,
    sort_ap,
    sort_host_name,
};

struct CommandSpec {
    CommandId id;
    const char* text;  // the menu text (translated through "MainFrame")
    const char* tip;   // the status bar prompt
    QKeySequence shortcut = {};
    std::optional<ToolIcon> icon = {};
    const char* tool_tip = nullptr;     // the toolbar button's tip, when it has one
    std::function<void()> handler = {}; // none: not built yet, disabled
    std::function<bool()> enabled = {}; // none: enabled whenever it has a handler
    std::function<bool()> checked = {}; // none: not checkable
};

} // namespace nw::gui
