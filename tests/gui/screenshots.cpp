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
#include "dialogs/firmware/firmware_dialogs.h"
#include "dialogs/firmware/parameter_dialogs.h"
#include "dialogs/options_dialog.h"
#include "dialogs/maintenance/erase_dialogs.h"
#include "dialogs/maintenance/remind_window.h"
#include "dialogs/network/network_settings_dialog.h"
#include "dialogs/security/login_dialogs.h"
#include "commands/link_pages.h"
#include "common/choice_group.h"
#include "dialogs/config/advanced_delimiter_dialog.h"
#include "dialogs/config/com_port_sheet.h"
#include "dialogs/config/link_mode_pages.h"
#include "dialogs/config/snmp_dialog.h"
#include "discovery/manual_device.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"
#include "view/device_list_view.h"

#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>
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

// Output directory taken from the first argument. Both shoot and shoot_blocking build every file
// path from it, so main sets it before any window is grabbed.
QString g_out;

// Shows the widget, lets the event loop run, grabs it to OUTPUT_DIR/name.png and hides it again.
// The saved path goes to stdout; a failed save goes to stderr and the run carries on. The main
// frame is shot several times this way, so each later shot must show it again.
void shoot(QWidget& w, const char* name) {
    w.show();
    // qWait keeps processing events for 150 ms, so layout and the first paint are done before
    // grab(); without it the image could be blank or half laid out.
    QTest::qWait(150);
    const QString path = g_out + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
    w.hide();
}

// Runs `open`, which shows a window of its own and waits on it (a message box, a question, a
// progress dialog), grabs that window once it is up and closes it.
void shoot_blocking(const char* name, const std::function<void()>& open, int after_ms = 500) {
    // The timer is armed before open() because open() does not return until its window closes; the
    // callback fires inside that window's own event loop, 500 ms later by default.
    QTimer::singleShot(after_ms, [name] {
        // Takes the first visible QDialog in the order topLevelWidgets returns, so only one such
        // dialog should be up when the timer fires.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            const QString path = g_out + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
            if (!dialog->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            else std::printf("%s\n", qPrintable(path));
            // reject() closes the dialog, which lets open() return and main go on to the next shot
            // instead of waiting for a user.
            dialog->reject();
            return;
        }
        // Reached only when no visible QDialog was found: the name is reported and no file is
        // written for it.
        std::fprintf(stderr, "%s: no window showed\n", name);
    });
    open();
}

// Builds a discovery reply as a device would send it: build_manual_reply fills address, a fixed
// netmask and gateway and the model, then single fields are overwritten at their pkt offsets.
ManagementPacket reply(const char* model, const char* ip, std::uint8_t mac_last, const char* host, const char* ap,
                       bool dhcp = false) {
    ManagementPacket p = build_manual_reply(*parse_ipv4(ip), *parse_ipv4("255.255.0.0"), *parse_ipv4("198.18.0.254"), model);
    // Only mac_last differs between samples, so each row of the list gets its own MAC even where
    // two replies share one IP.
    const std::uint8_t mac[8] = {0x02, 0x4E, 0x57, 0x10, 0x00, mac_last, 0, 0};
    std::memcpy(&p.bytes[pkt::mac], mac, 8);
    // strncpy pads names shorter than the field width (16 and 20 bytes) with zeros, so no bytes
    // from the packet built above stay behind the text.
    std::strncpy(reinterpret_cast<char*>(&p.bytes[pkt::host_name]), host, 16);
    std::strncpy(reinterpret_cast<char*>(&p.bytes[pkt::ap_info]), ap, 20);
    // Every sample reports kernel 3.1; only the ap text and the dhcp flag vary per device.
    p.bytes[pkt::kernel_major] = 3;
    p.bytes[pkt::kernel_minor] = 1;
    p.bytes[pkt::dhcp] = dhcp;
    return p;
}

// Fills one port with fixed sample values; lan_port and link_port follow the port number, e.g.
// port 2 gives link_port 4002. With lu the ext block is filled too: u16 at 0 (bytes 0-1), a byte
// at 2, an IP at 3-6 and a u32 at 7-10, which is why ext_len is 11.
PortSettings sample_port(int port, bool lu) {
    PortSettings s;
    s.type = 1;
    s.baud = 115200;
    s.data_bits = 8;
    s.stop_bits = 1;
    s.parity = 1;
    s.flow_control = 1;
    s.keep_serial_buffer = 2;
    s.sn_delim_kind = 1;
    s.sn_delim_value = 20;
    s.ns_delim_kind = 3;
    s.ns_delim_value = 0x0D0A;
    s.lan_port = static_cast<std::uint8_t>(port);
    // put_bounded_text is given the field size, so the alias copy cannot run past s.alias.
    put_bounded_text(s.alias, sizeof s.alias, "scale");
    s.virtual_com = 1;
    s.link_mode = 1;
    s.link_port = static_cast<std::uint16_t>(4000 + port);
    s.filter_ip = 1;
    s.link_ip = *parse_ipv4("198.18.0.5");
    if (lu) {
        s.ext_len = 11;
        set_ext_u16(s, 0, static_cast<std::uint16_t>(4000 + port));
        s.ext[2] = 1;
        set_ext_ip(s, 3, *parse_ipv4("198.18.0.5"));
        set_ext_u32(s, 7, 2);
    }
    return s;
}

// A sheet of one template over ports held in memory, its first page shown in `mode`.
struct SampleSheet {
    testing::ScriptedOperator op;
    std::unique_ptr<PortSheet> sheet;
    std::unique_ptr<ComPortSheet> dialog;
    // The callback given to PortSheet fills every PortRead from sample_port and fixed copies held
    // in memory; its bool argument is ignored. setup.ip and the title text below must name the
    // same address.
    SampleSheet(PageTemplate t, const char* model, int ports) {
        PortSheetSetup setup;
        setup.model = model;
        setup.ip = *parse_ipv4("198.18.1.30");
        setup.page_template = t;
        setup.port_count = ports;
        setup.device_serial_ports = static_cast<std::uint32_t>(ports);
        setup.selected_count = 2;
        setup.udp_groups = 8;
        // Only the large template gets the filled ext block; lu is captured by value so the
        // callback still has it after the constructor returns.
        const bool lu = t == PageTemplate::large;
        sheet = std::make_unique<PortSheet>(setup, op, [lu](std::vector<PortRead>& reads, bool) {
            for (PortRead& r : reads) {
                r.settings = sample_port(r.port, lu);
                // What the device keeps for its other modes.
                PortSettings& client = r.copies[1];
                // The mode 2 copy carries its address and port both in the fixed fields and in
                // ext: IP at 0-3, port at 4-5, a byte at 6, a second IP at 7-10 and a second port
                // at 11-12.
                client.link_mode = 2;
                client.link_ip = *parse_ipv4("198.18.0.1");
                client.link_port = 5001;
                set_ext_ip(client, 0, *parse_ipv4("198.18.0.1"));
                set_ext_u16(client, 4, 5001);
                client.ext[6] = 1;
                set_ext_ip(client, 7, *parse_ipv4("198.18.0.2"));
                set_ext_u16(client, 11, 5002);
                PortSettings& udp = r.copies[2];
                // The mode 3 copy uses another ext layout: local port at 0-1, a byte at 2, remote
                // port at 3-4, then two IPs at 5-8 and 9-12; the local port 4001 also sits in
                // udp_local_port.
                udp.link_mode = 3;
                udp.link_ip = *parse_ipv4("198.18.0.9");
                udp.link_port = 6001;
                udp.udp_local_port = 4001;
                set_ext_u16(udp, 0, 4001);
                udp.ext[2] = 1;
                set_ext_u16(udp, 3, 6001);
                set_ext_ip(udp, 5, *parse_ipv4("198.18.0.10"));
                set_ext_ip(udp, 9, *parse_ipv4("198.18.0.20"));
            }
        });
        // The title arguments are the model and the four parts of setup.ip, in order.
        PortSheetPrompt prompt{sheet.get(), OperatorText(port_text::title, {model, "198", "18", "1", "30"})};
        dialog = std::make_unique<ComPortSheet>(prompt, op);
        // Done in the constructor, so every shot of a sample starts on the first port's page.
        dialog->page(0)->activate();
    }
    // Clicks the button whose id is m in the page's link group, so the page changes through its
    // own click handling as it would for a user. main passes 2 for the client shot and 3 for UDP,
    // matching the link_mode values in the copies.
    void mode(std::uint8_t m) { dialog->page(0)->link_group()->button(m)->click(); }
};

} // namespace

// Exit codes: 2 for a missing OUTPUT_DIR, 1 when the language file is absent, otherwise 0.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gui_screenshots OUTPUT_DIR [LANGUAGE_DIR]\n");
        return 2;
    }
    // fromLocal8Bit decodes the argument in the locale's encoding, so paths with non-ASCII names
    // survive.
    g_out = QString::fromLocal8Bit(argv[1]);
    // mkpath also creates missing parents; if it fails, each later save reports "cannot write".
    QDir().mkpath(g_out);
    QTranslator translator, qt_translator;
    if (argc > 2) {
        // load_language fills both translators from LANGUAGE_DIR. They are declared in main's
        // scope, so they live until every window has been shot.
        if (!Application::load_language(translator, qt_translator, QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "no Lexaria.qm in %s\n", argv[2]);
            return 1;
        }
        // A named family is put first and the current one kept after it, so glyphs the first lacks
        // fall back to the default font.
        QFont font = QApplication::font();
        font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), font.family()});
        QApplication::setFont(font);
    }
    // Set before any MainFrame is constructed below.
    MainFrame::set_autostart(false);
    // The profile and the exported settings file are written in this directory, which
    // QTemporaryDir removes with its contents when main returns.
    QTemporaryDir dir;
    // Seeds the saved search lists so the broadcast, IP and MAC dialogs open with rows. Each count
    // equals the number of entries written: 2 broadcast addresses, 3 IP entries (the second a
    // range with '~'; only the first two get a state value) and 2 MACs.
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
    // Taken before the move: moving the unique_ptr hands over only the pointer, so s refers to the
    // same ProfileStore, now owned by document, which lives to the end of main.
    ProfileStore& s = *store;
    testing::ScriptedOperator op;
    Document document(std::move(store), &op);
    {
        // The frame lives in this inner block, so it and its operator windows are gone before the
        // stand-alone dialogs below are shot.
        MainFrame frame(document, &op, &op.forms);
        frame.resize(1100, 520);
        DiscoveryService& d = document.discovery();
        // Six replies go straight to handle_datagram, kPacketSize bytes each, with no socket. The
        // last two share one IP with different MACs, and the second has dhcp set, so those cases
        // appear in the list.
        for (const auto& p : {reply("NS-2104", "198.18.1.10", 1, "press-line-1", "TerminalSrv V2.14"),
                              reply("NS-1101", "198.18.1.12", 3, "dhcp-node", "ModbusGW V1.3", true),
                              reply("ZEMA-4000", "198.18.1.20", 0x21, "zema-north", "ZEMA Serial V4.03"),
                              reply("Lu1234", "198.18.1.30", 0x31, "lu-scale", "Lu Firmware 1.0.8"),
                              reply("NS-2104", "198.18.1.50", 0x50, "dup-ip-a", "TerminalSrv V2.14"),
                              reply("NS-1101", "198.18.1.50", 0x51, "dup-ip-b", "ModbusGW V1.2")})
            d.handle_datagram(p.data(), kPacketSize);
        // Row 1 stays selected, so the window shot shows a selection and the list menu below opens
        // over a selected row.
        frame.device_list()->selectRow(1);
        shoot(frame, "main_window");
        // Toggled twice, so only the pane shot shows it and later shots see the frame as before.
        frame.toggle_configuration();
        shoot(frame, "main_window_vcom_pane");
        frame.toggle_configuration();
        // The device tip, as it shows over a row.
        frame.show();
        QTest::qWait(100);
        DeviceTip& tip = frame.device_list()->tip();
        // Row 0's text fills the tip; the same tip is refilled with the legend for the next shot.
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
        // actions().at(1) is the menu bar's second entry, so this depends on the order MainFrame
        // adds its menus.
        QMenu* config = frame.menuBar()->actions().at(1)->menu();
        // The popup is grabbed on its own, since it is a separate window that the frame's grab
        // does not include; unlike shoot, these saves are neither checked nor printed.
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
        // Each call opens a modal window and waits; the timer in shoot_blocking grabs it and
        // rejects it, which ends the wait.
        shoot_blocking("message_restart_notice", [&] { qt_op.message(OperatorText(udp_text::restart_notice), MessageKind::information); });
        shoot_blocking("question_address_in_use", [&] { qt_op.ask_yes_no(OperatorText(network_text::address_in_use)); });
        shoot_blocking("progress_address_probe", [&] {
            // The work sleeps up to 100 times 10 ms, about one second, and stops early once cancel
            // is set, so the progress window is still up when the grab fires at 500 ms.
            qt_op.run_blocking(OperatorText(network_text::probing, {"198", "18", "1", "11"}),
                               [](const std::atomic<bool>& cancel) {
                                   for (int i = 0; i < 100 && !cancel; ++i)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               });
        });
        // A firmware transfer's progress, and the wait while a parameter file goes out.
        shoot_blocking("progress_firmware_download", [&] {
            qt_op.run_blocking(OperatorText(firmware_text::begin), [&](const std::atomic<bool>& cancel) {
                // progress is called from inside the work, so the shot shows the value 42 with the
                // download text rather than an empty bar.
                qt_op.progress(42, OperatorText(firmware_text::downloading, {"ns2104_ap_v4.21.hex", "NS-2104", "198", "18", "1", "20"}));
                for (int i = 0; i < 100 && !cancel; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            });
        });
        shoot_blocking("progress_parameter_download", [&] {
            // The waiting text takes the file path, then the model and the four parts of the
            // device address.
            qt_op.run_blocking(OperatorText(parameter_text::waiting, {"/home/op/.local/share/nodeweave/Parameter/Lu1234_scale.par",
                                                                      "Lu1234", "198", "18", "1", "9"}),
                               [](const std::atomic<bool>& cancel) {
                                   for (int i = 0; i < 100 && !cancel; ++i)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               });
        });
    }
    {
        // The about dialog is given the profile's real path in the temporary directory plus a
        // catalog path.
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
        // Both ports get the same settings, matching info.ports = 2.
        settings.ports = {port, port};
        ExportPrompt prompt;
        std::strcpy(prompt.device.model, "Lu1234");
        prompt.type = "Lu_Normal";
        prompt.remaining = 3;
        prompt.settings = settings;
        prompt.path = "/home/op/.local/share/nodeweave/Settings/Lu1234_024e57100031.nwx";
        ExportSettingsDialog exporting(prompt, op);
        // Checked before the shot so the image shows the box set.
        exporting.save_all_check()->setChecked(true);
        shoot(exporting, "dialog_export_settings");
        // A real file is written into the temporary directory because the import dialog reads
        // settings from import.path; a failed write is only reported and the dialog is built
        // anyway.
        const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "Lu1234.nwx";
        // The catalog comes from the source tree via NODEWEAVE_SOURCE_DIR; it is declared before
        // importing, so it outlives the raw pointer kept in import.catalog.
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
        FirmwareDownloadPrompt prompt;
        std::strcpy(prompt.device.model, "NS-2104");
        prompt.device.ip = *parse_ipv4("198.18.1.20");
        prompt.device.kernel_major = 1;
        prompt.device.kernel_minor = 7;
        std::strcpy(prompt.device.ap_info, "Serial Server V4.20");
        prompt.selected = 3;
        prompt.kernel_path = "/home/op/.local/share/nodeweave/Firmware/";
        prompt.ap_path = "/home/op/.local/share/nodeweave/Firmware/ns2104_ap_v4.21.hex";
        FirmwareDownloadDialog dialog(prompt, op);
        dialog.apply_all_check()->setChecked(true);
        shoot(dialog, "dialog_firmware_download");

        // Value-initialized records; results holds pointers to a, b and c, which stay alive until
        // after table and the reminder are gone.
        DeviceRecord a{}, b{}, c{};
        std::strcpy(a.model, "NS-2104");
        a.ip = *parse_ipv4("198.18.1.20");
        std::strcpy(b.model, "NS-2104");
        b.ip = *parse_ipv4("198.18.1.21");
        std::strcpy(c.model, "NS-2104");
        c.ip = *parse_ipv4("198.18.1.22");
        std::vector<FirmwareDeviceResult> results(3);
        // One row per outcome, done, unreachable and refused, each with its own message text.
        results[0] = {&a, Outcome::done, "Normal", {}, "Upgrade complete"};
        results[1] = {&b, Outcome::unreachable, "Normal", {}, "no_connection: Connect Failed by ECONNREFUSED"};
        results[2] = {&c, Outcome::refused, "Normal", {}, "rejected: the device rejected the image: Abort"};
        FirmwareResultsDialog table(results);
        shoot(table, "dialog_firmware_results");
        // The reminder is built for record a and closed after its shot instead of deleted.
        RemindWindow* remind = show_firmware_reminder(a, nullptr);
        shoot(*remind, "window_firmware_remind");
        remind->close();
    }
    {
        ParameterFilePrompt file;
        std::strcpy(file.device.model, "Lu1234");
        file.device.ip = *parse_ipv4("198.18.1.9");
        file.path = "/home/op/.local/share/nodeweave/Parameter/Lu1234_scale.par";
        ParameterFileDialog files(file, op);
        shoot(files, "dialog_parameter_file");
        FtpLoginPrompt login;
        login.device = file.device;
        std::strcpy(login.device.user_name, "admin");
        FtpLoginDialog authorize(login, op);
        shoot(authorize, "dialog_ftp_login");
    }
    {
        // The three search dialogs read their lists from s, the profile seeded at the start.
        BroadcastSearchDialog dialog(s, *parse_ipv4("198.18.255.255"), op);
        shoot(dialog, "dialog_broadcast_search");
    }
    {
        IpSearchDialog dialog(s, op);
        shoot(dialog, "dialog_search_by_ip");
    }
    {
        // One MAC plus an upper bound; the range box is shot unchecked, then checked, from the
        // same dialog.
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
        // Same dialog type as the next block; only the last two fields differ, giving the login
        // and the authorize shots.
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
        // The same prompt is reassigned for a second dialog, now with the third field true and a
        // second address filled in.
        prompt = {"Brannoc", "198.18.1.40", true,
                  {"198.18.1.40", "255.255.0.0", "198.18.0.1", true, "brannoc-a", "198.18.2.40"}};
        NetworkSettingsDialog twin(prompt, op);
        shoot(twin, "dialog_network_setting_two_address_dhcp");
    }
    {
        SnmpPrompt prompt;
        prompt.model = "NS-2104";
        prompt.ip = "198.18.1.10";
        prompt.selected_count = 3;
        prompt.readable = true;
        prompt.initial = {"press-line-1", "hall 1, bay 4", "ops@plant", false};
        SnmpDialog dialog(prompt, op);
        shoot(dialog, "dialog_snmp_setting");
    }
    {
        // The COM port sheet in its three templates, with each link mode page in the page.
        const struct {
            PageTemplate t;
            const char* model;
            const char* name;
        } sheets[] = {{PageTemplate::large, "Lu5620", "sheet_com_port_lu"},
                      {PageTemplate::medium, "ZEMA-4000", "sheet_com_port_zema"},
                      {PageTemplate::other, "NS-2104", "sheet_com_port_other"}};
        for (const auto& k : sheets) {
            // Four ports per sheet; each SampleSheet is destroyed at the end of its loop pass.
            SampleSheet sample(k.t, k.model, 4);
            const std::string base = k.name;
            shoot(*sample.dialog, (base + "_tcp_server").c_str());
            if (k.t == PageTemplate::medium) continue;
            sample.mode(2);
            shoot(*sample.dialog, (base + "_tcp_client").c_str());
            sample.mode(3);
            shoot(*sample.dialog, (base + "_udp").c_str());
        }
        // "O&ption..." of the ZEMA page: each mode in a dialog of its own, and UDP over two LANs.
        for (std::uint8_t m : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
            PortSettings copy = sample_port(1, false);
            copy.link_mode = m;
            copy.udp_local_port = 4001;
            LinkModeDialog dialog(m, copy, op);
            const std::string name = "dialog_link_mode_" + std::to_string(m);
            shoot(dialog, name.c_str());
        }
        {
            // Mode 4 ext layout: a u16 at 0-1 holding 2, IPs at 2-5 and 6-9, then u16 ports at
            // 10-11 and 12-13.
            PortSettings copy;
            copy.link_mode = 4;
            set_ext_u16(copy, 0, 2);
            set_ext_ip(copy, 2, *parse_ipv4("198.18.1.1"));
            set_ext_ip(copy, 6, *parse_ipv4("198.18.1.20"));
            set_ext_u16(copy, 10, 5000);
            set_ext_u16(copy, 12, 4001);
            UdpTwoLanDialog dialog(copy, op);
            shoot(dialog, "dialog_udp_two_lan");
        }
        {
            // This s shadows the ProfileStore reference of the same name within the block.
            PortSettings s;
            s.new_delimiter = 1;
            s.sn_flags = 0x7;
            s.sn_timer = 50;
            s.sn_len = 2;
            s.sn_char1 = 0x0D;
            s.sn_char2 = 0x0A;
            s.sn_max_bytes = 512;
            s.ns_flags = 0x1;
            s.ns_timer = 0x8000 | 100;
            AdvancedDelimiterDialog dialog(s, op);
            shoot(dialog, "dialog_advanced_delimiter");
        }
    }
    {
        EraseConfirmDialog dialog;
        shoot(dialog, "dialog_erase_confirming");
    }
    {
        // advance is called 42 times for the first shot, then again up to 100 calls in all for the
        // finished shot; ok_button closes the dialog afterwards.
        ErasingFlashDialog dialog(nullptr, 1000000);
        for (int i = 0; i < 42; ++i) dialog.advance();
        shoot(dialog, "dialog_erasing_flash");
        for (int i = 42; i < 100; ++i) dialog.advance();
        shoot(dialog, "dialog_erasing_flash_done");
        dialog.ok_button()->click();
    }
    {
        // The reset reminder is deleted here once its shot is taken, unlike the firmware reminder,
        // which was closed.
        RemindWindow* remind = show_reset_ack(*parse_ipv4("198.18.1.77"), nullptr, 0);
        shoot(*remind, "window_remind_reset_ack");
        delete remind;
    }
    // 0 is returned even when some images could not be saved; those failures appear only on
    // stderr.
    return 0;
}
