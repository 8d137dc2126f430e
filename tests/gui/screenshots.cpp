// Renders every window and dialog of the desktop program to PNG files, for looking at them:
//   gui_screenshots OUTPUT_DIR [LANGUAGE_DIR]
// With LANGUAGE_DIR, the texts come from the Lexaria.qm found there. Run it under Xvfb
// (scripts/screenshots.sh). No socket is opened: the list is filled from sample replies.
#include "app/application.h"
#include "app/document.h"
#include "app/main_frame.h"
#include "app/qt_operator.h"
#include "commands/network_settings.h"
#include "commands/udp_requests.h"
#include "dialogs/tools/operation_area_dialog.h"
#include "dialogs/about/about_dialog.h"
#include "dialogs/discovery/add_device_dialog.h"
#include "dialogs/settingsfile/settings_file_dialogs.h"
#include "config/config_types.h"
#include "dialogs/discovery/broadcast_search_dialog.h"
#include "dialogs/discovery/ip_search_dialog.h"
#include "dialogs/discovery/mac_search_dialog.h"
#include "dialogs/options_dialog.h"
#include "dialogs/maintenance/erase_dialogs.h"
#include "dialogs/maintenance/remind_window.h"
#include "dialogs/network/network_settings_dialog.h"
#include "dialogs/security/login_dialogs.h"
#include "discovery/manual_device.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"
#include "view/device_list_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTranslator>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <thread>

using namespace nw;
using namespace nw::gui;

namespace {

QString g_out;

void shoot(QWidget& w, const char* name) {
    w.show();
    QTest::qWait(150);
    const QString path = g_out + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
    w.hide();
}

// Runs `open`, which shows a window of its own and waits on it (a message box, a question, a
// progress dialog), grabs that window once it is up and closes it.
void shoot_blocking(const char* name, const std::function<void()>& open, int after_ms = 500) {
    QTimer::singleShot(after_ms, [name] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            const QString path = g_out + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
            if (!dialog->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            else std::printf("%s\n", qPrintable(path));
            dialog->reject();
            return;
        }
        std::fprintf(stderr, "%s: no window showed\n", name);
    });
    open();
}

ManagementPacket reply(const char* model, const char* ip, std::uint8_t mac_last, const char* host, const char* ap,
                       bool dhcp = false) {
    ManagementPacket p = build_manual_reply(*parse_ipv4(ip), *parse_ipv4("255.255.0.0"), *parse_ipv4("198.18.0.254"), model);
    const std::uint8_t mac[8] = {0x02, 0x4E, 0x57, 0x10, 0x00, mac_last, 0, 0};
    std::memcpy(&p.bytes[pkt::mac], mac, 8);
    std::strncpy(reinterpret_cast<char*>(&p.bytes[pkt::host_name]), host, 16);
    std::strncpy(reinterpret_cast<char*>(&p.bytes[pkt::ap_info]), ap, 20);
    p.bytes[pkt::kernel_major] = 3;
    p.bytes[pkt::kernel_minor] = 1;
    p.bytes[pkt::dhcp] = dhcp;
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_screenshots OUTPUT_DIR [LANGUAGE_DIR]\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    QTranslator translator, qt_translator;
    if (argc > 2) {
        if (!Application::load_language(translator, qt_translator, QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "no Lexaria.qm in %s\n", argv[2]);
            return 1;
        }
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), font.family()});
        QApplication::setFont(font);
    }
    MainFrame::set_autostart(false);
    QTemporaryDir dir;
    auto store = std::make_unique<ProfileStore>(std::filesystem::path(dir.path().toStdString()) / "p.ini");
    store->write_int("BROADCASTDLG", "SUMADDRESS", 2);
    store->write_string("BROADCASTDLG", "BADDRESS_1", "198.18.255.255");
    store->write_string("BROADCASTDLG", "BADDRESS_2", "198.19.255.255");
    store->write_int("SEARCHBYIPDLG", "IPCOUNTS", 3);
    store->write_string("SEARCHBYIPDLG", "IPADDRESS_1", "198.18.1.10");
    store->write_int("SEARCHBYIPDLG", "IPADDRESSSTATE_1", 1);
    store->write_string("SEARCHBYIPDLG", "IPADDRESS_2", "198.18.1.20~198.18.1.90");
    store->write_int("SEARCHBYIPDLG", "IPADDRESSSTATE_2", 1);
    store->write_string("SEARCHBYIPDLG", "IPADDRESS_3", "198.19.10.5");
    store->write_int("SEARCHBYMACDLG", "MACCOUNTS", 2);
    store->write_string("SEARCHBYMACDLG", "MACADDRESS_1", "02:4E:57:10:00:01");
    store->write_string("SEARCHBYMACDLG", "MACADDRESS_2", "02:4E:57:20:00:02");
    ProfileStore& s = *store;
    testing::ScriptedOperator op;
    Document document(std::move(store), &op);
    {
        MainFrame frame(document, &op, &op.forms);
        frame.resize(1100, 520);
        DiscoveryService& d = document.discovery();
        for (const auto& p : {reply("NS-2104", "198.18.1.10", 1, "press-line-1", "TerminalSrv V2.14"),
                              reply("NS-1101", "198.18.1.12", 3, "dhcp-node", "ModbusGW V1.3", true),
                              reply("ZEMA-4000", "198.18.1.20", 0x21, "zema-north", "ZEMA Serial V4.03"),
                              reply("Lu1234", "198.18.1.30", 0x31, "lu-scale", "Lu Firmware 1.0.8"),
                              reply("NS-2104", "198.18.1.50", 0x50, "dup-ip-a", "TerminalSrv V2.14"),
                              reply("NS-1101", "198.18.1.50", 0x51, "dup-ip-b", "ModbusGW V1.2")})
            d.handle_datagram(p.data(), kPacketSize);
        frame.device_list()->selectRow(1);
        shoot(frame, "main_window");
        frame.toggle_configuration();
        shoot(frame, "main_window_vcom_pane");
        frame.toggle_configuration();
        // The device tip, as it shows over a row.
        frame.show();
        QTest::qWait(100);
        DeviceTip& tip = frame.device_list()->tip();
        tip.set_text(frame.device_list()->row_tip_text(0));
        tip.move(220, 60);
        tip.show();
        shoot(frame, "main_window_tip");
        tip.set_text(DeviceListView::legend_text());
        tip.move(60, 30);
        tip.show();
        shoot(frame, "main_window_legend");
        // The Configuration menu, open.
        frame.show();
        QMenu* config = frame.menuBar()->actions().at(1)->menu();
        config->popup(frame.mapToGlobal(QPoint(60, 20)));
        QTest::qWait(150);
        config->grab().save(g_out + QStringLiteral("/menu_configuration.png"));
        config->hide();
        // The list's own menu, over the selected row.
        auto list_menu = frame.list_menu(QPoint(10, frame.device_list()->rowViewportPosition(1) + 2));
        list_menu->popup(frame.mapToGlobal(QPoint(200, 120)));
        QTest::qWait(150);
        list_menu->grab().save(g_out + QStringLiteral("/menu_device_list.png"));
        list_menu->hide();
        // The toolbar with enabled and disabled buttons side by side.
        frame.tool_bar()->grab().save(g_out + QStringLiteral("/toolbar.png"));

        // The operator's own windows: a short message, a question with the standard buttons, and
        // the progress of the address probe.
        QtOperator qt_op(&frame);
        shoot_blocking("message_restart_notice", [&] { qt_op.message(OperatorText(udp_text::restart_notice), MessageKind::information); });
        shoot_blocking("question_address_in_use", [&] { qt_op.ask_yes_no(OperatorText(network_text::address_in_use)); });
        shoot_blocking("progress_address_probe", [&] {
            qt_op.run_blocking(OperatorText(network_text::probing, {"198", "18", "1", "11"}),
                               [](const std::atomic<bool>& cancel) {
                                   for (int i = 0; i < 100 && !cancel; ++i)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               });
        });
    }
    {
        AboutDialog dialog({s.path(), "/usr/share/nodeweave/Portlyn.ini"});
        shoot(dialog, "dialog_about");
    }
    {
        OperationAreaDialog dialog(1);
        shoot(dialog, "dialog_operation_area");
    }
    {
        // A Lu device's file: both delimiter directions and the UDP groups.
        SettingsFile settings;
        std::strcpy(settings.info.model, "Lu1234");
        settings.info.ip = *parse_ipv4("198.18.1.30");
        settings.info.netmask = *parse_ipv4("255.255.0.0");
        settings.info.gateway = *parse_ipv4("198.18.0.254");
        std::strcpy(settings.info.snmp_name, "lu-scale");
        std::strcpy(settings.info.snmp_location, "hall 2");
        settings.info.ports = 2;
        PortSettings port;
        port.type = 1;
        port.baud = 115200;
        port.data_bits = 8;
        port.stop_bits = 1;
        port.parity = 1;
        port.flow_control = 1;
        port.new_delimiter = 1;
        port.sn_flags = 7;
        port.sn_timer = 0x8000;
        port.sn_len = 2;
        port.sn_char1 = 0x0D;
        port.sn_char2 = 0x0A;
        port.sn_max_bytes = 1024;
        port.ns_flags = 1;
        port.ns_timer = 100;
        std::strcpy(port.alias, "scale");
        port.link_mode = 3;
        port.ext_len = 13;
        port.ext[0] = 0xA1;
        port.ext[1] = 0x0F; // local port 4001
        port.ext[2] = 1;
        port.ext[3] = 0x88;
        port.ext[4] = 0x13; // 5000
        const std::uint8_t from[4] = {198, 18, 0, 10}, to[4] = {198, 18, 0, 20};
        std::memcpy(port.ext + 5, from, 4);
        std::memcpy(port.ext + 9, to, 4);
        settings.ports = {port, port};
        ExportPrompt prompt;
        std::strcpy(prompt.device.model, "Lu1234");
        prompt.type = "Lu_Normal";
        prompt.remaining = 3;
        prompt.settings = settings;
        prompt.path = "/home/op/.local/share/nodeweave/Settings/Lu1234_024e57100031.nwx";
        ExportSettingsDialog exporting(prompt, op);
        exporting.save_all_check()->setChecked(true);
        shoot(exporting, "dialog_export_settings");
        const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "Lu1234.nwx";
        const ModelCatalog catalog(std::filesystem::path(NODEWEAVE_SOURCE_DIR) / "data" / "Portlyn.ini");
        if (!write_settings_file(file, settings, "Lu_Normal", catalog)) std::fprintf(stderr, "cannot write %s\n", file.c_str());
        ImportPrompt import;
        std::strcpy(import.target.model, "Lu1234");
        import.type = "Lu_Normal";
        import.remaining = 2;
        import.path = file;
        import.catalog = &catalog;
        ImportSettingsDialog importing(import, op);
        shoot(importing, "dialog_import_settings");
    }
    {
        BroadcastSearchDialog dialog(s, *parse_ipv4("198.18.255.255"), op);
        shoot(dialog, "dialog_broadcast_search");
    }
    {
        IpSearchDialog dialog(s, op);
        shoot(dialog, "dialog_search_by_ip");
    }
    {
        SearchCriteria c;
        c.macs = {*parse_mac("02:4E:57:10:00:01")};
        c.mac_to = *parse_mac("02:4E:57:FF:FF:FF");
        MacSearchDialog dialog(s, c, op);
        shoot(dialog, "dialog_filter_by_mac");
        dialog.range_check()->setChecked(true);
        shoot(dialog, "dialog_filter_by_mac_range");
    }
    {
        AddDeviceDialog dialog(op);
        dialog.ip_edit()->setText(QStringLiteral("198.18.7.7"));
        dialog.netmask_edit()->setText(QStringLiteral("255.255.255.0"));
        shoot(dialog, "dialog_add_device");
    }
    {
        OptionsDialog dialog({10, true, false, 1}, {{"198.18.0.1", "nwa0"}, {"198.18.0.9", "nwa0"}});
        shoot(dialog, "dialog_options");
    }
    {
        LoginDialog dialog({"ZEMA-4000", "198.18.1.20", "admin", 3, false}, op);
        shoot(dialog, "dialog_login");
    }
    {
        LoginDialog dialog({"ZEMA-4000", "198.18.1.20", "admin", 1, true}, op);
        shoot(dialog, "dialog_authorize");
    }
    {
        LogoutDialog dialog({"ZEMA-4000", "198.18.1.20", 2});
        shoot(dialog, "dialog_logout");
    }
    {
        PasswordDialog dialog({"Lu1234", "198.18.1.30", 1, 8}, op);
        shoot(dialog, "dialog_change_password");
    }
    {
        NetworkSettingsPrompt prompt{"NS-2104", "198.18.1.10", false,
                                     {"198.18.1.10", "255.255.0.0", "198.18.0.1", false, "press-line-1", ""}};
        NetworkSettingsDialog dialog(prompt, op);
        shoot(dialog, "dialog_network_setting");
        prompt = {"Brannoc", "198.18.1.40", true,
                  {"198.18.1.40", "255.255.0.0", "198.18.0.1", true, "brannoc-a", "198.18.2.40"}};
        NetworkSettingsDialog twin(prompt, op);
        shoot(twin, "dialog_network_setting_two_address_dhcp");
    }
    {
        EraseConfirmDialog dialog;
        shoot(dialog, "dialog_erase_confirming");
    }
    {
        ErasingFlashDialog dialog(nullptr, 1000000);
        for (int i = 0; i < 42; ++i) dialog.advance();
        shoot(dialog, "dialog_erasing_flash");
        for (int i = 42; i < 100; ++i) dialog.advance();
        shoot(dialog, "dialog_erasing_flash_done");
        dialog.ok_button()->click();
    }
    {
        RemindWindow* remind = show_reset_ack(*parse_ipv4("198.18.1.77"), nullptr, 0);
        shoot(*remind, "window_remind_reset_ack");
        delete remind;
    }
    return 0;
}
