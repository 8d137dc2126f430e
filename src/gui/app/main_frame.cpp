/*
 * Builds the main window around a Document: a vertical splitter with the device list above and a
 * hidden virtual COM list below, menus, a toolbar and a status line. Every user command is one
 * CommandSpec row from command_table, holding its text, shortcut, optional toolbar icon, handler
 * and enabled and checked predicates. build_actions turns each row into a QAction keyed by its id,
 * and the menus, toolbar and context menu only place those actions, so build_actions must run
 * before them. update_command_states re-reads all predicates whenever the rows, the selection, a
 * command's end or the kept login states change. Discovery starts on the first show and stops on
 * close, with the layout and settings saved from closeEvent.
 */
#include "app/main_frame.h"

#include "app/command_runner.h"
#include "app/document.h"
#include "app/icons.h"
#include "app/qt_operator.h"
#include "common/text.h"
#include "commands/login_commands.h"
#include "commands/settings_file.h"
#include "commands/port_sheet.h"
#include "commands/snmp.h"
#include "config/config_types.h"
#include "dialogs/about/about_dialog.h"
#include "dialogs/maintenance/remind_window.h"
#include "tools/reachability.h"
#include "view/device_list_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

namespace nw::gui {

namespace {
// Read both by the constructor, for the reachability gate, and by showEvent, for starting
// discovery. set_autostart must therefore be called before a window is built.
bool g_autostart = true;
} // namespace

void MainFrame::set_autostart(bool on) { g_autostart = on; }

MainFrame::MainFrame(Document& document, Operator* op, const FormSet* forms, QWidget* parent)
    : QMainWindow(parent), document_(document) {
    setObjectName(QStringLiteral("mainFrame"));
    // With no operator given, the window makes its own and owns it through own_operator_.
    if (op == nullptr) {
        own_operator_ = std::make_unique<QtOperator>(this);
        op = own_operator_.get();
    }
    op_ = op;
    setWindowTitle(app_title());
    setWindowIcon(app_icon());

    QFont ui_font(QStringLiteral("Arial"));
    ui_font.setWeight(QFont::Normal);
    // Ten points at the screen's logical DPI, in pixels, never below 11. Example: 96 dpi gives
    // 960/72 = 13 pixels, while 72 dpi gives 10 and is raised to 11.
    ui_font.setPixelSize(std::max(11, logicalDpiY() * 10 / 72));
    setFont(ui_font);

    // Client area: the device list, and below it the virtual COM list (empty until that feature
    // is built), hidden at start.
    splitter_ = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged down to nothing while both are shown.
    splitter_->setChildrenCollapsible(false);
    list_ = new DeviceListView(document_, splitter_);
    auto* vcom = new QTreeWidget(splitter_);
    vcom->setObjectName(QStringLiteral("vcomList"));
    vcom->setRootIsDecorated(false);
    vcom->setHeaderLabels({tr("No."), tr("Model"), tr("IP Address"), tr("Port"), tr("COM Port"), tr("Status")});
    vcom_ = vcom;
    splitter_->addWidget(list_);
    splitter_->addWidget(vcom_);
    setCentralWidget(splitter_);
    // split_ tracks whether the lower list is shown. toggle_configuration flips both together.
    vcom_->hide();
    split_ = false;

    runner_ = new CommandRunner(document_, *list_, *op_, this, forms);
    // The gate changes the workstation's addresses: only a program that really starts discovery
    // uses it (tests of the window never do). Addresses a crashed run left are removed here.
    if (g_autostart) runner_->set_reachability_gate(&system_reachability_gate());
    // Menus and the toolbar look actions up by id, so the actions must exist first.
    build_actions();
    build_menus();
    build_toolbar();

    ready_label_ = new QLabel(this);
    ready_label_->setObjectName(QStringLiteral("readyText"));
    statusBar()->setFont(ui_font);
    statusBar()->addWidget(ready_label_, 1);
    // Sets the initial "Ready, Total 0 devices" text before any count arrives.
    on_device_count(0);
    // A full list drops further replies without changing its count: the status bar says so,
    // looked at once a second, rather than look complete.
    auto* drops = new QTimer(this);
    // Refreshes the status only when the drop counter moved since show_status last recorded it.
    connect(drops, &QTimer::timeout, this, [this] {
        if (document_.table().dropped_replies() != shown_drops_) show_status();
    });
    drops->start(1000);

    // Command states follow what changes them: the rows, the selection, a command's end, and the
    // login states a rescan set aside coming back.
    connect(&document_, &Document::device_count_changed, this, [this](int count) {
        on_device_count(count);
        update_command_states();
    });
    connect(&document_, &Document::first_worker_event, this, &MainFrame::first_worker_event);
    connect(&document_, &Document::kept_restored, this, [this] { update_command_states(); });
    connect(&document_, &Document::reset_acknowledged, this, [this](Ipv4 device) { show_reset_ack(device, this); });
    // Settings that are not being kept: said once, naming the file, when it happens.
    connect(&document_, &Document::store_failed, this, [this](const QString& reason) {
        // kStoreFailure takes two arguments: the store's file path and the reason.
        op_->message({Document::kStoreFailure, {document_.store().path().string(), ss(reason)}}, MessageKind::warning);
    });
    // A store that already failed while loading is reported from the event loop, once the window
    // exists. The message then goes through the store_failed connection above.
    if (!document_.store().last_error().empty())
        QTimer::singleShot(0, this, [this] { document_.report_store_failure(document_.store().last_error()); });
    connect(runner_, &CommandRunner::commands_changed, this, [this] { update_command_states(); });
    // The list asks for the opposite of the row's current login state.
    connect(list_, &DeviceListView::login_toggle_requested, this, [this](bool logged_in) {
        if (logged_in) runner_->logout();
        else runner_->login();
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_command_states(); });
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is a unique_ptr temporary, so it is deleted as soon as exec returns.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        list_->hide_tip();
        list_menu(at)->exec(list_->viewport()->mapToGlobal(at));
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { update_command_states(); });
    // Sets the initial enabled and checked states before the first signal arrives.
    update_command_states();
    restore_layout();
}

MainFrame::~MainFrame() {
    document_.stop_discovery();
    // A gate is set only when g_autostart was on at construction. The temporary addresses it added
    // are removed when the window goes away.
    if (ReachabilityGate* gate = runner_->reachability_gate()) gate->remove_temporary_addresses();
}

namespace {
constexpr const char* kWindowSection = "Window";
} // namespace

// Geometry and column widths are stored as strings, the geometry in base64. An empty or unusable
// geometry falls back to 1000x600. A stored height of 0 means none was kept, and
// toggle_configuration then uses a third of the splitter.
void MainFrame::restore_layout() {
    const ProfileStore& store = document_.store();
    const QByteArray geometry =
        QByteArray::fromBase64(QByteArray::fromStdString(store.get_string(kWindowSection, "Geometry", "")));
    if (geometry.isEmpty() || !restoreGeometry(geometry)) resize(1000, 600);
    columns_restored_ = list_->restore_column_widths(qs(store.get_string(kWindowSection, "Columns", "")));
    vcom_height_ = std::clamp(store.get_int(kWindowSection, "ConfigurationHeight", 0), 0, 4000);
}

// The Batch held for this scope makes the three writes one write of the file. While the lower list
// is hidden its last shown height is kept instead of its current one.
void MainFrame::save_layout() {
    ProfileStore& store = document_.store();
    const ProfileStore::Batch batch(store); // one write of the file
    (void)store.write_string(kWindowSection, "Geometry", saveGeometry().toBase64().toStdString());
    (void)store.write_string(kWindowSection, "Columns", ss(list_->column_widths()));
    (void)store.write_int(kWindowSection, "ConfigurationHeight", split_ ? vcom_->height() : vcom_height_);
}

void MainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first time, the columns take their proportions of the list's width once it has one.
    if (!columns_restored_) {
        columns_restored_ = true;
        // Deferred to the event loop so the list already has its width when the columns share it
        // out.
        QTimer::singleShot(0, list_, [list = list_] { list->fit_columns(); });
    }
    // Starting only once: later shows, or a window built with autostart off, skip it.
    if (!g_autostart || document_.discovery_started()) return;
    if (!document_.start_discovery())
        op_->message("Unable to create a File Mapping Object for Constructing a Ring!!", MessageKind::error);
}

void MainFrame::closeEvent(QCloseEvent* event) {
    save_layout();
    document_.stop_discovery();
    // Saved while the window can still say that saving failed.
    document_.save();
    QMainWindow::closeEvent(event);
}

// Returns nullptr for an id that has no row in the command table.
QAction* MainFrame::action(CommandId id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Each row is, in order, id, text, status tip, shortcut, toolbar icon, toolbar tip, handler,
// enabled predicate and checked predicate. Rows without a handler are always disabled and left out
// of the list's menu. The lambdas hold raw pointers to the runner, the list and the document,
// which all outlive the actions built from them.
std::vector<CommandSpec> MainFrame::command_table() {
    CommandRunner* r = runner_;
    DeviceListView* list = list_;
    Document* doc = &document_;
    const auto first = [list] { return list->selection().first != nullptr; };
    const auto has_rows = [doc] { return doc->table().count() > 0; };
    // Makes a checked predicate per search type. A search command is ticked while the table's
    // current search type equals it.
    const auto search = [doc](SearchType t) { return [doc, t] { return doc->criteria().search_type == t; }; };
    std::vector<CommandSpec> t = {
        {CommandId::broadcast_search, QT_TR_NOOP("&Broadcast Search..."), QT_TR_NOOP("Search devices by broadcasting"),
         QKeySequence(Qt::CTRL | Qt::Key_B), {}, nullptr, [r] { r->broadcast_search(); }, {}, search(SearchType::broadcast)},
        {CommandId::search_by_ip, QT_TR_NOOP("Search by &IP Address..."), QT_TR_NOOP("Search devices by IP addresses"),
         QKeySequence(Qt::CTRL | Qt::Key_I), {}, nullptr, [r] { r->search_by_ip(); }, {}, search(SearchType::ip)},
        {CommandId::search_by_mac, QT_TR_NOOP("Search by &MAC Address..."), QT_TR_NOOP("Filter devices by MAC addresses"),
         QKeySequence(Qt::CTRL | Qt::Key_M), {}, nullptr, [r] { r->search_by_mac(); }, {}, search(SearchType::mac)},
        {CommandId::exit, QT_TR_NOOP("E&xit"), QT_TR_NOOP("Quit the application"), {}, {}, nullptr, [this] { close(); }},

        {CommandId::network, QT_TR_NOOP("&Network..."), QT_TR_NOOP("Change the network settings of the device"),
         QKeySequence(Qt::CTRL | Qt::Key_N), ToolIcon::network, QT_TR_NOOP("Network"), [r] { r->network_settings(); }, first},
        {CommandId::snmp, QT_TR_NOOP("&SNMP..."), QT_TR_NOOP("Change the SNMP settings of the device"),
         QKeySequence(Qt::CTRL | Qt::Key_S), {}, nullptr, [r] { r->snmp(); },
         [r, list] { return can_configure_snmp(list->selection(), r->catalog()); }},
        {CommandId::com_port, QT_TR_NOOP("COM &Port..."), QT_TR_NOOP("Change the COM port settings of the device"),
         QKeySequence(Qt::CTRL | Qt::Key_P), ToolIcon::com_port, QT_TR_NOOP("Com Port"), [r] { r->com_port(); },
         [list] { return can_configure_ports(list->selection()); }},
        {CommandId::locate, QT_TR_NOOP("&Locate"), QT_TR_NOOP("Make the device signal its location"), {}, ToolIcon::locate,
         QT_TR_NOOP("Locate"), [r] { r->locate(); }, first},
        {CommandId::reboot, QT_TR_NOOP("&Reboot"), QT_TR_NOOP("Restart the selected devices"), {}, {}, nullptr,
         [r] { r->reboot(); }, first},
        // Erase sits with locate and reboot, the other commands of one datagram each.
        {CommandId::erase, QT_TR_NOOP("Er&ase..."), QT_TR_NOOP("Erase the flash of the device"), {}, {}, nullptr,
         [r] { r->erase(); }, first},
        {CommandId::import_settings, QT_TR_NOOP("&Import Setting..."),
         QT_TR_NOOP("Import COM port setting from local disk to the selected device"), {}, ToolIcon::import_settings,
         QT_TR_NOOP("Import Setting"), [r] { r->import_settings(); },
         [list] { return can_export_or_import(list->selection()); }},
        {CommandId::export_settings, QT_TR_NOOP("&Export Setting..."), QT_TR_NOOP("Export COM port setting to a .nwx file"),
         {}, ToolIcon::export_settings, QT_TR_NOOP("Export Setting"), [r] { r->export_settings(); },
         [list] { return can_export_or_import(list->selection()); }},
        {CommandId::config_by_browser, QT_TR_NOOP("Config by browser"), QT_TR_NOOP("Open the web page of the device"), {},
         ToolIcon::browser, QT_TR_NOOP("Config by browser"), [r] { r->config_by_browser(); }, first},
        {CommandId::config_by_telnet, QT_TR_NOOP("Config by Telnet"), QT_TR_NOOP("Open a Telnet session to the device"), {},
         ToolIcon::telnet, QT_TR_NOOP("Config by Telnet"), [r] { r->config_by_telnet(); }, first},
        // Ping: offered by the list's own menu only.
        {CommandId::ping, QT_TR_NOOP("Ping..."), QT_TR_NOOP("Ping the device in a terminal window"), {}, {}, nullptr,
         [r] { r->ping(); }, first},
        {CommandId::linkora, QT_TR_NOOP("Linkora"), QT_TR_NOOP("Pair two wireless devices"), {}, ToolIcon::linkora,
         QT_TR_NOOP("Linkora!"), [r] { r->linkora(); }, first},
        {CommandId::linkora_un, QT_TR_NOOP("Linkora-Un"), QT_TR_NOOP("Unpair wireless devices"), {}, ToolIcon::linkora_un,
         QT_TR_NOOP("Linkora-Un!"), [r] { r->linkora_un(); }, first},
        {CommandId::topology, QT_TR_NOOP("Topology Diagram"), QT_TR_NOOP("Show the topology of the selected devices")},
        {CommandId::construct_ring, QT_TR_NOOP("Contruct a Ring"), QT_TR_NOOP("Construct a ring of the selected devices")},
        {CommandId::options, QT_TR_NOOP("&Options..."), QT_TR_NOOP("Set the search period, tips and network adapter"), {},
         {}, nullptr, [r] { r->options(); }},

        {CommandId::login, QT_TR_NOOP("Log&in..."), QT_TR_NOOP("Log in to the device"), {}, ToolIcon::login,
         QT_TR_NOOP("Login"), [r] { r->login(); }, [list] { return can_login(list->selection()); }},
        {CommandId::logout, QT_TR_NOOP("Log&out..."), QT_TR_NOOP("Log out of the device"), {}, ToolIcon::logout,
         QT_TR_NOOP("Logout"), [r] { r->logout(); }, [list] { return can_logout(list->selection()); }},
        {CommandId::change_password, QT_TR_NOOP("Change &Password..."), QT_TR_NOOP("Change the password of the device"), {},
         {}, nullptr, [r] { r->change_password(); }, [list] { return can_change_password(list->selection()); }},

        {CommandId::firmware_download, QT_TR_NOOP("Firmware &Download..."),
         QT_TR_NOOP("Upgrade the firmware of the device from disk"), QKeySequence(Qt::CTRL | Qt::Key_D),
         ToolIcon::firmware, QT_TR_NOOP("Upgrade from Disk"), [r] { r->firmware_download(); }, first},
        // No shortcut: Ctrl+P belongs to "COM &Port...".
        {CommandId::parameter_download, QT_TR_NOOP("Download &Parameter..."),
         QT_TR_NOOP("Upgrade Parameter file from local disk"), {}, {}, nullptr, [r] { r->parameter_download(); }, first},

        {CommandId::toggle_configuration, QT_TR_NOOP("&Show Configuration "),
         QT_TR_NOOP("Show or hide the virtual COM configuration"), {}, {}, nullptr, [this] { toggle_configuration(); }},
        {CommandId::allocate_vcom, QT_TR_NOOP("Allocate VCOM ports"),
         QT_TR_NOOP("Allocate virtual COM ports for the selected devices")},
        {CommandId::add_vcom, QT_TR_NOOP("Add VCOM ports (Manually)"), QT_TR_NOOP("Add virtual COM ports by hand")},
        {CommandId::apply_vcom, QT_TR_NOOP("&Apply to Remote Devices"),
         QT_TR_NOOP("Apply the virtual COM settings to the devices")},
        {CommandId::control_panel, QT_TR_NOOP("Control Panel..."), QT_TR_NOOP("Open the redirector's control panel")},
        {CommandId::port_monitor, QT_TR_NOOP("Port Monitor..."), QT_TR_NOOP("Open the redirector's port monitor")},
        {CommandId::trace_window, QT_TR_NOOP("Trace Window..."), QT_TR_NOOP("Open the redirector's trace window")},
        // "Remove Devices" lives in the virtual COM list's own menu and on the Delete key.
        {CommandId::remove_vcom_devices, QT_TR_NOOP("Remove Devices"), QT_TR_NOOP("Remove the selected virtual COM devices"),
         QKeySequence(Qt::Key_Delete)},

        {CommandId::about, QT_TR_NOOP("&About Management Utility..."), QT_TR_NOOP("Show the program version"), {}, {},
         nullptr, [this] {
             AboutDialog about({document_.store().path(), ModelCatalog::find_default().path()}, this);
             about.exec();
         }},
        // Add a device: a shortcut of the window only.
        {CommandId::add_device, QT_TR_NOOP("Add a Device"), QT_TR_NOOP("Add a device by hand"),
         QKeySequence(Qt::CTRL | Qt::Key_A), {}, nullptr, [r] { r->add_device(); }},
        // Ctrl+A adds a device; selecting every row has its own keys and the list's menu.
        {CommandId::select_all, QT_TR_NOOP("Select &All"), QT_TR_NOOP("Select every device in the list"),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), {}, nullptr, [list] { list->selectAll(); }, has_rows},
        // Rescan: a toolbar button only.
        {CommandId::rescan, QT_TR_NOOP("Rescan"), QT_TR_NOOP("Search devices again with current searching condition"), {},
         ToolIcon::rescan, QT_TR_NOOP("Rescan"), [r] { r->rescan(); }, [doc] { return doc->can_rescan(); }},
    };
    // Offered by no menu, toolbar button or shortcut: sorting (the column headers do it too).
    const std::pair<CommandId, std::pair<const char*, int>> sorts[] = {
        {CommandId::sort_model, {QT_TR_NOOP("Sort by Mo&del"), SORT_MODEL}},
        {CommandId::sort_ip, {QT_TR_NOOP("Sort by &IP Address"), SORT_IP}},
        {CommandId::sort_mac, {QT_TR_NOOP("Sort by &MAC Address"), SORT_MAC}},
        {CommandId::sort_status, {QT_TR_NOOP("Sort by &Status"), SORT_STATUS}},
        {CommandId::sort_kernel, {QT_TR_NOOP("Sort by &Kernel"), SORT_KERNEL}},
        {CommandId::sort_ap, {QT_TR_NOOP("Sort by &AP"), SORT_AP}},
        {CommandId::sort_host_name, {QT_TR_NOOP("Sort by &Host Name"), SORT_HOST_NAME}},
    };
    // Each sort command is enabled only while rows exist and is ticked when the table's sort key
    // equals its key. Example: Sort by IP Address is ticked while sort_key() == SORT_IP.
    for (const auto& [id, sort] : sorts) {
        const int k = sort.second;
        t.push_back({id, sort.first, QT_TR_NOOP("Sort the device list"), {}, {}, nullptr, [list, k] { list->sort_by(k); },
                     has_rows, [doc, k] { return doc->table().sort_key() == k; }});
    }
    return t;
}

void MainFrame::build_actions() {
    commands_ = command_table();
    for (const CommandSpec& c : commands_) {
        // QT_TR_NOOP only marks the texts, so they are translated here with tr.
        auto* a = new QAction(tr(c.text), this);
        a->setStatusTip(tr(c.tip));
        if (!c.shortcut.isEmpty()) a->setShortcut(c.shortcut);
        // Only rows with a checked predicate become checkable actions.
        if (c.checked) a->setCheckable(true);
        if (c.handler) connect(a, &QAction::triggered, this, c.handler);
        // Keyed by id. A repeated id would replace the earlier action in the map.
        actions_[c.id] = a;
    }
}

void MainFrame::build_menus() {
    using C = CommandId;
    // A nullopt entry becomes a separator.
    const auto fill = [this](QMenu* menu, std::initializer_list<std::optional<CommandId>> ids) {
        for (const auto& id : ids) {
            if (id) menu->addAction(action(*id));
            else menu->addSeparator();
        }
    };
    const std::nullopt_t sep = std::nullopt;
    fill(menuBar()->addMenu(tr("&Search")), {C::broadcast_search, C::search_by_ip, C::search_by_mac, sep, C::exit});
    fill(menuBar()->addMenu(tr("&Configuration")),
         {C::network, C::snmp, C::com_port, sep, C::locate, C::reboot, C::erase, sep, C::import_settings,
          C::export_settings, sep, C::config_by_browser, C::config_by_telnet, sep, C::linkora, C::linkora_un, sep,
          C::topology, C::construct_ring, sep, C::options});
    fill(menuBar()->addMenu(tr("S&ecurity")), {C::login, C::logout, sep, C::change_password});
    fill(menuBar()->addMenu(tr("&Firmware")), {C::firmware_download, C::parameter_download});
    QMenu* vcom = menuBar()->addMenu(tr("V&irtual COM"));
    fill(vcom, {C::toggle_configuration, sep, C::allocate_vcom, C::add_vcom, sep, C::apply_vcom, sep});
    fill(vcom->addMenu(tr("Serial/IP Tools")), {C::control_panel, C::port_monitor, C::trace_window});
    fill(menuBar()->addMenu(tr("A&bout")), {C::about});
    // The window's own shortcuts and the commands no menu offers.
    for (C id : {C::remove_vcom_devices, C::add_device, C::select_all, C::rescan, C::sort_model, C::sort_ip, C::sort_mac, C::sort_status,
                 C::sort_kernel, C::sort_ap, C::sort_host_name})
        addAction(action(id));
}

std::unique_ptr<QMenu> MainFrame::list_menu(const QPoint& at) {
    // A right click on a row outside the selection acts on that row, as in any file manager.
    if (const int row = list_->rowAt(at.y()); row >= 0 && !list_->selectionModel()->isRowSelected(row, {}))
        list_->select_only(row);
    // Recomputed now, because the selection may have just changed.
    update_command_states();
    using C = CommandId;
    const std::optional<CommandId> layout[] = {
        C::login, C::logout, C::change_password, std::nullopt, C::network, C::com_port, C::snmp, std::nullopt,
        C::locate, C::reboot, std::nullopt, C::import_settings, C::export_settings, C::firmware_download, std::nullopt,
        C::config_by_browser, C::config_by_telnet, C::ping, std::nullopt, C::select_all,
    };
    auto menu = std::make_unique<QMenu>(list_);
    bool separate = false;
    // A separator only waits to be added and is placed just before the next action, and only if
    // the menu already has one. Skipping commands therefore never leaves a leading, trailing or
    // doubled separator.
    for (const auto& id : layout) {
        if (!id) {
            separate = !menu->isEmpty();
            continue;
        }
        // Commands that are not built yet stay out of this menu.
        const auto spec = std::find_if(commands_.begin(), commands_.end(), [&](const CommandSpec& c) { return c.id == *id; });
        if (!spec->handler) continue;
        if (separate) menu->addSeparator();
        separate = false;
        menu->addAction(action(*id));
    }
    return menu;
}

void MainFrame::build_toolbar() {
    toolbar_ = addToolBar(tr("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setMovable(true);
    toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
    using C = CommandId;
    // Every id in this layout has a toolbar icon in the command table, which the dereference of
    // spec->icon needs. Two nullopts in a row add two separators.
    const std::optional<CommandId> layout[] = {
        C::rescan, C::network, C::locate, std::nullopt, C::config_by_browser, std::nullopt, C::firmware_download,
        std::nullopt, std::nullopt, C::login, C::logout, std::nullopt, C::com_port, C::import_settings,
        C::export_settings, std::nullopt, C::config_by_telnet, C::linkora, C::linkora_un,
    };
    for (const auto& id : layout) {
        if (!id) {
            toolbar_->addSeparator();
            continue;
        }
        const auto spec = std::find_if(commands_.begin(), commands_.end(), [&](const CommandSpec& c) { return c.id == *id; });
        QAction* a = action(*id);
        a->setIcon(tool_icon(*spec->icon));
        a->setToolTip(tr(spec->tool_tip));
        toolbar_->addAction(a);
        // Gives each toolbar button a minimum size of 46x40 pixels.
        if (QWidget* w = toolbar_->widgetForAction(a)) w->setMinimumSize(46, 40);
    }
}

void MainFrame::update_command_states() {
    for (const CommandSpec& c : commands_) {
        QAction* a = action(c.id);
        // An action is enabled only when it has a handler and either no enabled predicate or one
        // that returns true.
        a->setEnabled(c.handler && (!c.enabled || c.enabled()));
        if (c.checked) a->setChecked(c.checked());
    }
}

void MainFrame::on_device_count(int count) {
    // Negative counts leave the status text unchanged.
    if (count < 0) return;
    ready_text_ = tr("Ready, Total %1 devices").arg(count);
    show_status();
}

void MainFrame::show_status() {
    // Records the count shown, so the once-a-second timer refreshes only when it changes.
    shown_drops_ = document_.table().dropped_replies();
    QString text = ready_text_;
    if (shown_drops_ > 0)
        text += tr("; the list is full: %1 more replies were dropped").arg(static_cast<qulonglong>(shown_drops_));
    ready_label_->setText(text);
}

// Hiding remembers the lower list's height. Showing restores that height, or a third of the
// splitter when none is known, and the upper pane keeps at least 50 pixels. Example: total 600, no
// height and a 5-pixel handle give lower 200 and upper 395, set as {395, 205}.
void MainFrame::toggle_configuration() {
    if (split_) {
        vcom_height_ = vcom_->height();
        vcom_->hide();
        action(CommandId::toggle_configuration)->setText(tr("&Show Configuration "));
    } else {
        vcom_->show();
        const int total = splitter_->height();
        const int lower = vcom_height_ > 0 ? vcom_height_ : total / 3;
        const int upper = std::max(50, total - lower - splitter_->handleWidth());
        splitter_->setSizes({upper, std::max(0, total - upper)});
        action(CommandId::toggle_configuration)->setText(tr("Configuration &Hide"));
    }
    split_ = !split_;
    update_command_states();
}

} // namespace nw::gui
