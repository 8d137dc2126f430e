#include "app/main_frame.h"

#include "app/document.h"
#include "app/icons.h"
#include "app/qt_operator.h"
#include "app/text.h"
#include "view/device_list_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace nw::gui {

namespace {
QString plain(QString text) {
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}
} // namespace

MainFrame::MainFrame(Document& document, Operator* op, QWidget* parent) : QMainWindow(parent), document_(document) {
    setObjectName(QStringLiteral("mainFrame"));
    if (op == nullptr) {
        own_operator_ = std::make_unique<QtOperator>(this);
        op = own_operator_.get();
    }
    op_ = op;
    setWindowTitle(app_title());
    setWindowIcon(app_icon());

    QFont ui_font(QStringLiteral("Arial"));
    ui_font.setWeight(QFont::Normal);
    ui_font.setPixelSize(std::max(11, logicalDpiY() * 10 / 72));
    setFont(ui_font);

    // Client area: the device list, and below it the virtual COM list (empty until that feature
    // is built), hidden at start.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    list_ = new DeviceListView(document_, *op_, splitter_);
    auto* vcom = new QTreeWidget(splitter_);
    vcom->setObjectName(QStringLiteral("vcomList"));
    vcom->setRootIsDecorated(false);
    vcom->setHeaderLabels({tr("No."), tr("Model"), tr("IP Address"), tr("Port"), tr("COM Port"), tr("Status")});
    vcom_ = vcom;
    splitter_->addWidget(list_);
    splitter_->addWidget(vcom_);
    setCentralWidget(splitter_);
    vcom_->hide();
    split_ = false;

    build_menus();
    build_toolbar();

    ready_label_ = new QLabel(this);
    ready_label_->setObjectName(QStringLiteral("readyText"));
    statusBar()->setFont(ui_font);
    statusBar()->addWidget(ready_label_, 1);
    on_device_count(0);

    connect(list_, &DeviceListView::device_count_changed, this, [this](int count) {
        on_device_count(count);
        update_command_states();
    });
    connect(list_, &DeviceListView::first_worker_event, this, &MainFrame::first_worker_event);
    connect(list_, &DeviceListView::commands_changed, this, [this] { update_command_states(); });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { update_command_states(); });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { update_command_states(); });
    update_command_states();
    // Rescan becomes available again when the kept login state has been taken back at a tick.
    auto* states = new QTimer(this);
    connect(states, &QTimer::timeout, this, [this] { update_command_states(); });
    states->start(500);
    resize(1000, 600);
}

MainFrame::~MainFrame() = default;

void MainFrame::closeEvent(QCloseEvent* event) {
    list_->stop_discovery();
    QMainWindow::closeEvent(event);
}

QAction* MainFrame::action(const QString& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

// Commands are found by their English text, whatever language the menus show.
QAction* MainFrame::add_action(QMenu* menu, const char* text, const char* prompt, const QKeySequence& shortcut) {
    auto* a = new QAction(tr(text), this);
    a->setStatusTip(tr(prompt));
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    if (menu) menu->addAction(a);
    else addAction(a);
    actions_[plain(QString::fromLatin1(text))] = a;
    return a;
}

void MainFrame::build_menus() {
    DeviceListView* list = list_;
    QMenu* search = menuBar()->addMenu(tr("&Search"));
    QAction* broadcast = add_action(search, QT_TR_NOOP("&Broadcast Search..."), QT_TR_NOOP("Search devices by broadcasting"),
                                    QKeySequence(Qt::CTRL | Qt::Key_B));
    QAction* by_ip = add_action(search, QT_TR_NOOP("Search by &IP Address..."), QT_TR_NOOP("Search devices by IP addresses"),
                                QKeySequence(Qt::CTRL | Qt::Key_I));
    QAction* by_mac = add_action(search, QT_TR_NOOP("Search by &MAC Address..."), QT_TR_NOOP("Filter devices by MAC addresses"),
                                 QKeySequence(Qt::CTRL | Qt::Key_M));
    for (QAction* a : {broadcast, by_ip, by_mac}) a->setCheckable(true);
    search->addSeparator();
    QAction* exit = add_action(search, QT_TR_NOOP("E&xit"), QT_TR_NOOP("Quit the application"));
    connect(broadcast, &QAction::triggered, this, [list] { list->broadcast_search(); });
    connect(by_ip, &QAction::triggered, this, [list] { list->search_by_ip(); });
    connect(by_mac, &QAction::triggered, this, [list] { list->search_by_mac(); });
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* config = menuBar()->addMenu(tr("&Configuration"));
    QAction* network = add_action(config, QT_TR_NOOP("&Network..."), QT_TR_NOOP("Change the network settings of the device"),
                                  QKeySequence(Qt::CTRL | Qt::Key_N));
    add_action(config, QT_TR_NOOP("&SNMP..."), QT_TR_NOOP("Change the SNMP settings of the device"), QKeySequence(Qt::CTRL | Qt::Key_S));
    add_action(config, QT_TR_NOOP("COM &Port..."), QT_TR_NOOP("Change the COM port settings of the device"), QKeySequence(Qt::CTRL | Qt::Key_P));
    config->addSeparator();
    QAction* locate = add_action(config, QT_TR_NOOP("&Locate"), QT_TR_NOOP("Make the device signal its location"));
    QAction* reboot = add_action(config, QT_TR_NOOP("&Reboot"), QT_TR_NOOP("Restart the selected devices"));
    // Erase sits with locate and reboot, the other commands of one datagram each.
    QAction* erase = add_action(config, QT_TR_NOOP("&Erase..."), QT_TR_NOOP("Erase the flash of the device"));
    connect(network, &QAction::triggered, this, [list] { list->network_settings(); });
    connect(locate, &QAction::triggered, this, [list] { list->locate(); });
    connect(reboot, &QAction::triggered, this, [list] { list->reboot(); });
    connect(erase, &QAction::triggered, this, [list] { list->erase(); });
    config->addSeparator();
    add_action(config, QT_TR_NOOP("&Import Setting..."), QT_TR_NOOP("Import device settings from a file"));
    add_action(config, QT_TR_NOOP("&Export Setting..."), QT_TR_NOOP("Export device settings to a file"));
    config->addSeparator();
    add_action(config, QT_TR_NOOP("Config by browser"), QT_TR_NOOP("Open the web page of the device"));
    add_action(config, QT_TR_NOOP("Config by Telnet"), QT_TR_NOOP("Open a Telnet session to the device"));
    config->addSeparator();
    add_action(config, QT_TR_NOOP("Linkora"), QT_TR_NOOP("Pair two wireless devices"));
    add_action(config, QT_TR_NOOP("Linkora-Un"), QT_TR_NOOP("Unpair wireless devices"));
    config->addSeparator();
    add_action(config, QT_TR_NOOP("Topology Diagram"), QT_TR_NOOP("Show the topology of the selected devices"));
    add_action(config, QT_TR_NOOP("Contruct a Ring"), QT_TR_NOOP("Construct a ring of the selected devices"));
    config->addSeparator();
    QAction* options = add_action(config, QT_TR_NOOP("&Options..."), QT_TR_NOOP("Set the search period, tips and network adapter"));
    connect(options, &QAction::triggered, this, [list] { list->options(); });

    QMenu* security = menuBar()->addMenu(tr("S&ecurity"));
    QAction* login = add_action(security, QT_TR_NOOP("Log&in..."), QT_TR_NOOP("Log in to the device"));
    QAction* logout = add_action(security, QT_TR_NOOP("Log&out..."), QT_TR_NOOP("Log out of the device"));
    security->addSeparator();
    QAction* password =
        add_action(security, QT_TR_NOOP("Change &Password..."), QT_TR_NOOP("Change the password of the device"));
    connect(login, &QAction::triggered, this, [list] { list->login(); });
    connect(logout, &QAction::triggered, this, [list] { list->logout(); });
    connect(password, &QAction::triggered, this, [list] { list->change_password(); });

    QMenu* firmware = menuBar()->addMenu(tr("&Firmware"));
    add_action(firmware, QT_TR_NOOP("Firmware &Download..."), QT_TR_NOOP("Upgrade the firmware of the device from disk"),
               QKeySequence(Qt::CTRL | Qt::Key_D));

    QMenu* vcom = menuBar()->addMenu(tr("V&irtual COM"));
    toggle_action_ = add_action(vcom, QT_TR_NOOP("&Show Configuration "), QT_TR_NOOP("Show or hide the virtual COM configuration"));
    connect(toggle_action_, &QAction::triggered, this, [this] { toggle_configuration(); });
    vcom->addSeparator();
    add_action(vcom, QT_TR_NOOP("Allocate VCOM ports"), QT_TR_NOOP("Allocate virtual COM ports for the selected devices"));
    add_action(vcom, QT_TR_NOOP("Add VCOM ports (Manually)"), QT_TR_NOOP("Add virtual COM ports by hand"));
    vcom->addSeparator();
    add_action(vcom, QT_TR_NOOP("&Apply to Remote Devices"), QT_TR_NOOP("Apply the virtual COM settings to the devices"));
    vcom->addSeparator();
    QMenu* tools = vcom->addMenu(tr("Serial/IP Tools"));
    add_action(tools, QT_TR_NOOP("Control Panel..."), QT_TR_NOOP("Open the redirector's control panel"));
    add_action(tools, QT_TR_NOOP("Port Monitor..."), QT_TR_NOOP("Open the redirector's port monitor"));
    add_action(tools, QT_TR_NOOP("Trace Window..."), QT_TR_NOOP("Open the redirector's trace window"));
    // "Remove Devices" lives in the virtual COM list's own menu and on the Delete key.
    add_action(nullptr, QT_TR_NOOP("Remove Devices"), QT_TR_NOOP("Remove the selected virtual COM devices"), QKeySequence(Qt::Key_Delete));

    QMenu* about = menuBar()->addMenu(tr("A&bout"));
    QAction* about_box = add_action(about, QT_TR_NOOP("&About Management Utility..."), QT_TR_NOOP("Show the program version"));
    connect(about_box, &QAction::triggered, this, [this] {
        QMessageBox box(this);
        box.setWindowTitle(tr("About Management Utility"));
        box.setIconPixmap(splash_pixmap());
        box.exec();
    });

    // Add a device: a shortcut of the window only.
    QAction* add_device = add_action(nullptr, QT_TR_NOOP("Add a Device"), QT_TR_NOOP("Add a device by hand"), QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(add_device, &QAction::triggered, this, [list] { list->add_device(); });

    // Offered by no menu, toolbar button or shortcut: sorting (the column headers do it too).
    const std::pair<const char*, int> sorts[] = {
        {QT_TR_NOOP("Sort by Mo&del"), SORT_MODEL},   {QT_TR_NOOP("Sort by &IP Address"), SORT_IP},
        {QT_TR_NOOP("Sort by &MAC Address"), SORT_MAC}, {QT_TR_NOOP("Sort by &Status"), SORT_STATUS},
        {QT_TR_NOOP("Sort by &Kernel"), SORT_KERNEL}, {QT_TR_NOOP("Sort by &AP"), SORT_AP},
        {QT_TR_NOOP("Sort by &Host Name"), SORT_HOST_NAME},
    };
    for (const auto& [text, key] : sorts) {
        QAction* a = add_action(nullptr, text, QT_TR_NOOP("Sort the device list"));
        a->setCheckable(true);
        a->setProperty("sortKey", key);
        connect(a, &QAction::triggered, this, [list, key = key] { list->sort_by(key); });
    }
}

void MainFrame::build_toolbar() {
    toolbar_ = addToolBar(tr("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setMovable(true);
    toolbar_->setAllowedAreas(Qt::AllToolBarAreas);
    auto button = [this](ToolIcon icon, const QString& command, const QString& tooltip) {
        QAction* a = action(command);
        if (a == nullptr) {
            a = new QAction(tooltip, this);
            actions_[command] = a;
        }
        if (a->text().isEmpty()) a->setText(tooltip);
        a->setIcon(tool_icon(icon));
        a->setToolTip(tooltip);
        toolbar_->addAction(a);
        if (QWidget* w = toolbar_->widgetForAction(a)) w->setMinimumSize(46, 40);
    };
    QAction* rescan = new QAction(this);
    rescan->setStatusTip(tr("Search devices again with current searching condition"));
    actions_[QStringLiteral("Rescan")] = rescan;
    connect(rescan, &QAction::triggered, this, [this] { list_->rescan(); });
    button(ToolIcon::rescan, QStringLiteral("Rescan"), tr("Rescan"));
    button(ToolIcon::network, QStringLiteral("Network..."), tr("Network"));
    button(ToolIcon::locate, QStringLiteral("Locate"), tr("Locate"));
    toolbar_->addSeparator();
    button(ToolIcon::browser, QStringLiteral("Config by browser"), tr("Config by browser"));
    toolbar_->addSeparator();
    button(ToolIcon::firmware, QStringLiteral("Firmware Download..."), tr("Upgrade from Disk"));
    toolbar_->addSeparator();
    toolbar_->addSeparator();
    button(ToolIcon::login, QStringLiteral("Login..."), tr("Login"));
    button(ToolIcon::logout, QStringLiteral("Logout..."), tr("Logout"));
    toolbar_->addSeparator();
    button(ToolIcon::com_port, QStringLiteral("COM Port..."), tr("Com Port"));
    button(ToolIcon::import_settings, QStringLiteral("Import Setting..."), tr("Import Setting"));
    button(ToolIcon::export_settings, QStringLiteral("Export Setting..."), tr("Export Setting"));
    toolbar_->addSeparator();
    button(ToolIcon::telnet, QStringLiteral("Config by Telnet"), tr("Config by Telnet"));
    button(ToolIcon::linkora, QStringLiteral("Linkora"), tr("Linkora!"));
    button(ToolIcon::linkora_un, QStringLiteral("Linkora-Un"), tr("Linkora-Un!"));
}

// Commands whose features are not built yet stay in the menus, disabled.
void MainFrame::update_command_states() {
    static const QStringList built = {
        QStringLiteral("Broadcast Search..."), QStringLiteral("Search by IP Address..."),
        QStringLiteral("Search by MAC Address..."), QStringLiteral("Exit"), QStringLiteral("Options..."),
        QStringLiteral("Show Configuration"), QStringLiteral("About Management Utility..."),
        QStringLiteral("Add a Device"), QStringLiteral("Rescan"),
    };
    const bool has_rows = document_.table().count() > 0;
    for (auto& [name, a] : actions_) {
        const QVariant sort_key = a->property("sortKey");
        if (sort_key.isValid()) {
            a->setEnabled(has_rows);
            a->setChecked(sort_key.toInt() == document_.table().sort_key());
            continue;
        }
        a->setEnabled(built.contains(name));
    }
    action(QStringLiteral("Rescan"))->setEnabled(list_->can_rescan());
    const DeviceSelection selected = list_->selection();
    action(QStringLiteral("Login..."))->setEnabled(can_login(selected));
    action(QStringLiteral("Logout..."))->setEnabled(can_logout(selected));
    action(QStringLiteral("Change Password..."))->setEnabled(can_change_password(selected));
    for (const char* name : {"Network...", "Locate", "Reboot", "Erase..."})
        action(QLatin1String(name))->setEnabled(selected.first != nullptr);
    const int type = document_.criteria().search_type;
    action(QStringLiteral("Broadcast Search..."))->setChecked(type == 1);
    action(QStringLiteral("Search by IP Address..."))->setChecked(type == 2);
    action(QStringLiteral("Search by MAC Address..."))->setChecked(type == 3);
}

void MainFrame::on_device_count(int count) {
    if (count < 0) return;
    ready_text_ = tr("Ready, Total %1 devices").arg(count);
    ready_label_->setText(ready_text_);
}

void MainFrame::toggle_configuration() {
    if (split_) {
        vcom_height_ = vcom_->height();
        vcom_->hide();
        toggle_action_->setText(tr("&Show Configuration "));
    } else {
        vcom_->show();
        const int total = splitter_->height();
        const int lower = vcom_height_ > 0 ? vcom_height_ : total / 3;
        const int upper = std::max(50, total - lower - splitter_->handleWidth());
        splitter_->setSizes({upper, std::max(0, total - upper)});
        toggle_action_->setText(tr("Configuration &Hide"));
    }
    split_ = !split_;
    update_command_states();
}

} // namespace nw::gui
