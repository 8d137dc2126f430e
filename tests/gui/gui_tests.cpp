// Dialog input rules and the device list, with QTest on the offscreen platform. Discovery is never
// started here: no socket is opened.
#include "app/document.h"
#include "app/main_frame.h"
#include "app/qt_operator.h"
#include "dialogs/about/about_dialog.h"
#include "dialogs/discovery/add_device_dialog.h"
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
#include "dialogs/settingsfile/settings_file_dialogs.h"
#include "dialogs/settingsfile/settings_view.h"
#include "dialogs/config/advanced_delimiter_dialog.h"
#include "dialogs/config/com_port_sheet.h"
#include "dialogs/config/link_mode_pages.h"
#include "dialogs/config/snmp_dialog.h"
#include "common/choice_group.h"
#include "commands/device_actions.h"
#include "commands/launchers.h"
#include "tools/launchers.h"
#include "dialogs/tools/operation_area_dialog.h"
#include "commands/network_settings.h"
#include "commands/texts.h"
#include "common/ip_address_edit.h"
#include "discovery/manual_device.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"
#include "app/command_runner.h"
#include "view/device_list_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <QToolBar>
#include <QTreeWidget>

#include <chrono>
#include <map>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace nw;
using namespace nw::gui;

namespace {

// A device reply as a device sends it.
ManagementPacket reply(const char* model, const char* ip, std::uint8_t mac_last, bool dhcp = false) {
    ManagementPacket p = build_manual_reply(*parse_ipv4(ip), *parse_ipv4("255.255.0.0"), 0, model);
    const std::uint8_t mac[6] = {0x02, 0x4E, 0x57, 0x00, 0x00, mac_last};
    std::memcpy(&p.bytes[pkt::mac], mac, 6);
    std::memset(&p.bytes[34], 0, 2);
    p.bytes[pkt::dhcp] = dhcp ? 1 : 0;
    return p;
}

// Commits an edit of a list entry the way the item delegate does when editing ends.
void edit_item(QAbstractItemView* view, const QModelIndex& index, const QString& text) {
    // The text goes straight to the model with EditRole and no editor widget. No focus or key
    // events are needed, and whatever check the dialog applies to a committed entry still runs,
    // including its refusal message.
    view->model()->setData(index, text, Qt::EditRole);
}

// Port settings as a device of each family might report them.
PortSettings sample_port(std::uint16_t local_port) {
    // The page tests rely on these values: baud 9600 shows as a checked baud choice, flow-control
    // choice 3 starts checked, and the link port given here is what the server page's local-port
    // field shows.
    PortSettings s;
    s.type = 1;
    s.baud = 9600;
    s.data_bits = 8;
    s.stop_bits = 1;
    s.parity = 1;
    s.flow_control = 3;
    s.keep_serial_buffer = 1;
    s.sn_delim_kind = 1;
    s.sn_delim_value = 20;
    s.ns_delim_kind = 4;
    s.link_mode = 1;
    s.link_port = local_port;
    s.virtual_com = 2;
    return s;
}

// A sheet over ports held in memory: each read answers with what the map holds.
struct SheetFixture {
    // Keyed by the 1-based port number the tests use. The read callback below copies a port's
    // settings into each requested read only when the map holds that port; other reads keep their
    // defaults.
    std::map<int, PortSettings> ports;
    testing::ScriptedOperator op;
    std::unique_ptr<PortSheet> sheet;
    std::unique_ptr<ComPortSheet> dialog;
    SheetFixture(PageTemplate t, int count) {
        PortSheetSetup setup;
        // The model string follows the template, so the sheet's title and the family rules agree
        // with the page layout being built.
        setup.model = t == PageTemplate::large ? "Lu5620" : t == PageTemplate::medium ? "ZEMA-4000" : "NS-2104";
        setup.ip = *parse_ipv4("198.18.1.10");
        setup.page_template = t;
        setup.port_count = count;
        setup.device_serial_ports = static_cast<std::uint32_t>(count);
        setup.selected_count = 1;
        setup.udp_groups = 4;
        // Members are destroyed in reverse order of declaration. The dialog and sheet therefore go
        // before the operator and the port map they were handed and that this callback reads
        // through the captured this.
        sheet = std::make_unique<PortSheet>(setup, op, [this](std::vector<PortRead>& reads, bool) {
            for (PortRead& r : reads)
                if (ports.count(r.port)) r.settings = ports[r.port];
        });
        // The model and the four octets are passed as separate strings. The page test expects them
        // rendered as "(model, a.b.c.d)" in the window title.
        PortSheetPrompt prompt{sheet.get(), OperatorText(port_text::title, {setup.model, "198", "18", "1", "10"})};
        // Built after the sheet, because the prompt holds a raw pointer to it.
        dialog = std::make_unique<ComPortSheet>(prompt, op);
    }
};

} // namespace

class GuiTests : public QObject {
    Q_OBJECT

private:
    // One temporary directory serves the whole test object. Every slot's profile uses the same
    // file name in it, and cleanup() removes that file after each slot.
    QTemporaryDir dir_;
    std::unique_ptr<ProfileStore> store() {
        return std::make_unique<ProfileStore>(std::filesystem::path(dir_.path().toStdString()) / "profile.ini");
    }

private Q_SLOTS:
    void initTestCase() {
        // Must run before any MainFrame exists; otherwise showing a frame would start discovery.
        MainFrame::set_autostart(false);
        QVERIFY(dir_.isValid());
    }
    // The framework calls this after each slot. Slots that loop over cases call it themselves
    // between cases, so each case starts without a profile.
    void cleanup() { std::filesystem::remove(std::filesystem::path(dir_.path().toStdString()) / "profile.ini"); }

    // Every text the core's commands show has its Simplified Chinese in the program's translation.
    void core_texts_have_their_chinese() {
        QTranslator chinese;
        // A failed load fails here, before any lookup could report every text as untranslated.
        QVERIFY(chinese.load(QStringLiteral("Lexaria"), QStringLiteral(NODEWEAVE_LANG_DIR)));
        QStringList untranslated;
        for (const char* text : core_texts())
            if (chinese.translate("nw", text).isEmpty()) untranslated << QString::fromUtf8(text);
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QStringLiteral("\n"))));
    }

    // The minimum holds when the field is left and at OK, never on a keystroke (so "30" can be
    // typed through its "3").
    void options_seconds_field_holds_at_least_five() {
        // A starting value of 0 seconds leaves the seconds field disabled until the search box is
        // ticked, as the next checks show.
        OptionsDialog dialog({0, true, false, 0}, {}, nullptr);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keystrokes only reach a focused widget, and that needs an active window, so the dialog
        // is activated and the wait confirms it.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(!dialog.seconds_edit()->isEnabled());
        QCOMPARE(dialog.seconds_edit()->text(), QStringLiteral("0"));
        dialog.search_check()->click();
        QVERIFY(dialog.seconds_edit()->isEnabled());
        dialog.seconds_edit()->setFocus();
        dialog.seconds_edit()->selectAll();
        QTest::keyClicks(dialog.seconds_edit(), QStringLiteral("30"));
        QCOMPARE(dialog.seconds_edit()->text(), QStringLiteral("30"));
        dialog.seconds_edit()->selectAll();
        // "3" is below the minimum, yet it stays while typing; the Tab that follows moves focus
        // away, and only then is the text raised to 5.
        QTest::keyClicks(dialog.seconds_edit(), QStringLiteral("3"));
        QTest::keyClick(dialog.seconds_edit(), Qt::Key_Tab); // leaving the field
        QCOMPARE(dialog.seconds_edit()->text(), QStringLiteral("5"));
        // setText bypasses both keystrokes and focus changes, so this checks that OK applies the
        // minimum too: 2 is stored as 5.
        dialog.seconds_edit()->setText(QStringLiteral("2"));
        dialog.accept();
        QCOMPARE(dialog.values().search_seconds, 5);
        // A value above the minimum is stored as typed.
        dialog.seconds_edit()->setText(QStringLiteral("12"));
        dialog.accept();
        QCOMPARE(dialog.values().search_seconds, 12);
    }

    void options_unticked_search_stores_zero_and_adapters_list_each_address() {
        std::vector<NicEntry> entries = {{"198.18.0.1", "veth0"}, {"198.18.0.9", "veth0"}, {"0.0.0.0", "eth1"}};
        OptionsDialog dialog({30, false, true, 7}, entries, nullptr);
        QCOMPARE(dialog.nic_combo()->count(), 4);
        QCOMPARE(dialog.nic_combo()->itemText(0), QStringLiteral("DEFAULT"));
        QCOMPARE(dialog.nic_combo()->itemText(1), QStringLiteral("198.18.0.1 - veth0"));
        QCOMPARE(dialog.nic_combo()->itemText(2), QStringLiteral("198.18.0.9 - veth0"));
        // The stored index 7 is past the last of the four items, so the selection falls back to
        // DEFAULT.
        QCOMPARE(dialog.nic_combo()->currentIndex(), 0); // a stored index beyond the list
        // Starting from 30 seconds, this one click leaves the search unticked, and OK then stores
        // 0 seconds.
        dialog.search_check()->click();
        dialog.accept();
        QCOMPARE(dialog.values().search_seconds, 0);
        QCOMPARE(dialog.values().terminal_only, true); // passes through unchanged
        QCOMPARE(dialog.values().nic_index, 0);
    }

    void ip_dialog_entry_rules() {
        auto s = store();
        testing::ScriptedOperator op;
        IpSearchDialog dialog(*s, op, nullptr);
        dialog.show();
        // New adds a placeholder entry and opens an editor on it.
        QTest::mouseClick(dialog.new_button(), Qt::LeftButton);
        QCOMPARE(dialog.list()->count(), 1);
        QCOMPARE(dialog.list()->item(0)->text(), QStringLiteral("0.0.0.0"));
        QListWidget* list = dialog.list();
        const QModelIndex first = list->model()->index(0, 0);
        // Closing the editor New opened, then editing the entry as a person would.
        if (auto* editor = list->findChild<QLineEdit*>()) QTest::keyClick(editor, Qt::Key_Escape);

        // A range whose two ends are equal is refused: the entry keeps its old text and one
        // message is shown.
        edit_item(list, first, QStringLiteral("10.0.0.5~10.0.0.5"));
        QCOMPARE(list->item(0)->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(op.texts().size(), std::size_t(1));
        QCOMPARE(op.texts().back(), std::string("The IP Address is invalid."));

        // The all-ones broadcast address is refused as a single entry, with a second message.
        edit_item(list, first, QStringLiteral("255.255.255.255"));
        QCOMPARE(list->item(0)->text(), QStringLiteral("0.0.0.0"));
        QCOMPARE(op.texts().size(), std::size_t(2));

        // Spaces around the tilde are accepted and removed from the stored text, with no new
        // message.
        edit_item(list, first, QStringLiteral("10.0.0.1 ~ 10.0.3.233"));
        QCOMPARE(list->item(0)->text(), QStringLiteral("10.0.0.1~10.0.3.233"));
        QCOMPARE(op.texts().size(), std::size_t(2));
        // What was just typed is selected, so OK searches it.
        QVERIFY(list->item(0)->isSelected());
        // Entries and none selected: OK says so and the dialog stays.
        list->clearSelection();
        // Unlike the MAC dialog, this one refuses OK when it has entries but none is selected: a
        // message is shown, the result stays Rejected and the dialog stays visible.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(dialog.isVisible());
        QCOMPARE(op.texts().size(), std::size_t(3));
        list->item(0)->setSelected(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // With the entry selected again, OK accepts and hands back that one range.
        QCOMPARE(dialog.ranges().size(), std::size_t(1));
    }

    void ip_dialog_rate_and_security_warning() {
        // Rates outside 10 to 1000, or text that is not a number, are refused with one message
        // each. The two accepted ranges differ only in their last octet: 232 puts the end
        // 3*256+232 = 1000 above the start and brings no warning, 233 puts it 1001 above and
        // brings the warning, yet OK is still accepted.
        struct Case {
            const char* rate;
            const char* range;
            const char* message; // expected, "" for none
            bool accepted;
        } cases[] = {
            {"5", "10.0.0.1~10.0.0.2", "Enter an integer between 10 and 1000.", false},
            {"1001", "10.0.0.1~10.0.0.2", "Enter an integer between 10 and 1000.", false},
            {"ten", "10.0.0.1~10.0.0.2", "Enter an integer.", false},
            {"1000", "10.0.0.0~10.0.3.232", "", true}, // 1000 addresses: no warning
            {"1000", "10.0.0.0~10.0.3.233", "Issuing transmission of a range of unicast packets might  involve some "
                                            "security detection!", true},
        };
        for (const auto& c : cases) {
            auto s = store();
            // The profile is written before the dialog is built, because the dialog loads its list
            // from these keys at construction: a count, then 1-based address and state keys.
            s->write_int("SEARCHBYIPDLG", "IPCOUNTS", 1);
            s->write_string("SEARCHBYIPDLG", "IPADDRESS_1", c.range);
            s->write_int("SEARCHBYIPDLG", "IPADDRESSSTATE_1", 1);
            testing::ScriptedOperator op;
            IpSearchDialog dialog(*s, op, nullptr);
            dialog.rate_edit()->setText(QString::fromLatin1(c.rate));
            dialog.accept();
            QCOMPARE(dialog.result() == QDialog::Accepted, c.accepted);
            if (*c.message) {
                QCOMPARE(op.texts().size(), std::size_t(1));
                QCOMPARE(op.texts()[0], std::string(c.message));
            } else {
                QVERIFY(op.texts().empty());
            }
            if (c.accepted) {
                QCOMPARE(dialog.ranges().size(), std::size_t(1));
                // An accepted OK also stores the rate in the profile.
                QCOMPARE(s->get_int("SEARCHBYIPDLG", "SEARCHBYRANGERATE", 0), 1000);
            }
            cleanup();
        }
    }

    // Three entries are stored with only the second marked selected (n == 2 converts to 1). The
    // dialog must restore that selection when it loads.
    void ip_dialog_saves_entries_and_deletes_stale_ones() {
        auto s = store();
        s->write_int("SEARCHBYIPDLG", "IPCOUNTS", 3);
        for (int n = 1; n <= 3; ++n) {
            s->write_string("SEARCHBYIPDLG", "IPADDRESS_" + std::to_string(n), "10.0.0." + std::to_string(n));
            s->write_int("SEARCHBYIPDLG", "IPADDRESSSTATE_" + std::to_string(n), n == 2);
        }
        testing::ScriptedOperator op;
        IpSearchDialog dialog(*s, op, nullptr);
        QCOMPARE(dialog.list()->count(), 3);
        QVERIFY(dialog.list()->item(1)->isSelected());
        QVERIFY(!dialog.delete_button()->isEnabled() == dialog.list()->selectedItems().isEmpty());
        // takeItem only detaches the item from the list; the delete frees it. The first entry is
        // gone before OK.
        delete dialog.list()->takeItem(0);
        dialog.accept();
        // Saving renumbers from 1: the remaining two entries become 1 and 2, with the selected one
        // now first and its state kept. The third key is deleted rather than left stale, so the
        // lookup returns its default.
        QCOMPARE(s->get_int("SEARCHBYIPDLG", "IPCOUNTS", 0), 2);
        QCOMPARE(s->get_string("SEARCHBYIPDLG", "IPADDRESS_1", ""), std::string("10.0.0.2"));
        QCOMPARE(s->get_int("SEARCHBYIPDLG", "IPADDRESSSTATE_1", 0), 1);
        QCOMPARE(s->get_string("SEARCHBYIPDLG", "IPADDRESS_3", "gone"), std::string("gone"));
        // singles() holds only the selected single addresses, here the one entry marked selected.
        QCOMPARE(dialog.singles().size(), std::size_t(1));
    }

    void mac_boxes_accept_hex_pairs_only() {
        auto s = store();
        testing::ScriptedOperator op;
        MacSearchDialog dialog(*s, SearchCriteria{}, op, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.range_check()->setChecked(true);
        MacByteEdit* box = dialog.from_box(2);
        box->setFocus();
        box->clear();
        // A lone digit is kept while the box has focus. When focus moves on, it becomes "00"
        // rather than being padded to "05".
        QTest::keyClicks(box, QStringLiteral("5"));
        QCOMPARE(box->text(), QStringLiteral("5"));
        dialog.from_box(3)->setFocus(); // leaving it
        QCOMPARE(box->text(), QStringLiteral("00"));

        box->setFocus();
        box->clear();
        // Characters that are not hex digits are refused one by one, so none of the three reaches
        // the box.
        QTest::keyClicks(box, QStringLiteral("g-z"));
        QCOMPARE(box->text(), QString());
        // Lower-case hex is shown upper case. The second digit completes the pair and moves focus
        // to the next box in the row.
        QTest::keyClicks(box, QStringLiteral("ab"));
        QCOMPARE(box->text(), QStringLiteral("AB"));
        QVERIFY(dialog.from_box(3)->hasFocus()); // moved on to the next box of the row
        QCOMPARE(dialog.from_box(0)->text(), QStringLiteral("00")); // filled from FROM, lower case
        QCOMPARE(dialog.to_box(0)->text(), QStringLiteral("ff"));
    }

    void mac_range_from_above_to_is_refused_at_the_first_differing_byte() {
        struct Case {
            const char* from;
            const char* to;
            bool accepted;
        } cases[] = {
            {"02:11:22:33:44:55", "02:11:22:33:44:00", false},
            {"02:10:FF:FF:FF:FF", "02:11:00:00:00:00", true},
        };
        for (const auto& c : cases) {
            auto s = store();
            testing::ScriptedOperator op;
            MacSearchDialog dialog(*s, SearchCriteria{}, op, nullptr);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.range_check()->setChecked(true);
            const QStringList from = QString::fromLatin1(c.from).split(QLatin1Char(':'));
            const QStringList to = QString::fromLatin1(c.to).split(QLatin1Char(':'));
            // setText writes each box without focus changes, so the values reach OK exactly as
            // given.
            for (int i = 0; i < 6; ++i) {
                dialog.from_box(i)->setText(from[i]);
                dialog.to_box(i)->setText(to[i]);
            }
            // Bytes are compared from the first one that differs. In the first case that is the
            // last byte, 0x55 against 0x00, so the range is refused and focus goes to that byte's
            // From box. In the second case the second byte already has From 0x10 below To 0x11, so
            // the larger later bytes do not matter and OK accepts.
            dialog.accept();
            QCOMPARE(dialog.result() == QDialog::Accepted, c.accepted);
            if (!c.accepted) {
                QCOMPARE(op.texts().size(), std::size_t(1));
                QCOMPARE(op.texts().back(), std::string("The 'From' MAC address is above 'To' MAC address ."));
                QVERIFY(dialog.from_box(5)->hasFocus());
            } else {
                // The accepted From address reads back in the same upper-case colon form it was
                // given.
                QCOMPARE(QString::fromStdString(format_mac_always(dialog.from())), QString::fromLatin1(c.from));
                QVERIFY(dialog.mac_range());
            }
            cleanup();
        }
    }

    void mac_list_entries_and_the_nothing_selected_warning() {
        auto s = store();
        testing::ScriptedOperator op;
        MacSearchDialog dialog(*s, SearchCriteria{}, op, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.range_check()->isChecked());
        QTest::mouseClick(dialog.new_button(), Qt::LeftButton);
        if (auto* editor = dialog.list()->findChild<QLineEdit*>()) QTest::keyClick(editor, Qt::Key_Escape);
        const QModelIndex first = dialog.list()->model()->index(0, 0);
        // A lower-case entry is accepted and stored upper case, with no message.
        edit_item(dialog.list(), first, QStringLiteral("02:11:22:aa:bb:cc"));
        QCOMPARE(dialog.list()->item(0)->text(), QStringLiteral("02:11:22:AA:BB:CC"));
        QVERIFY(op.texts().empty());
        // Setting the item's text directly also reaches the dialog's check: four bytes are refused
        // with a message.
        dialog.list()->item(0)->setText(QStringLiteral("02:11:22:33"));
        QCOMPARE(op.texts().size(), std::size_t(1));
        QCOMPARE(op.texts().back(), std::string("The MAC Address is invalid."));
        dialog.list()->item(0)->setText(QStringLiteral("02:11:22:33:44:55"));
        // With a valid entry but none selected, the dialog warns and still accepts. The entry is
        // saved under the 1-based MAC keys either way.
        dialog.accept(); // nothing selected: warned, but the dialog closes
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!op.texts().empty());
        QVERIFY(op.texts().back().find("You didn't select any MAC address") == 0);
        QCOMPARE(s->get_int("SEARCHBYMACDLG", "MACCOUNTS", 0), 1);
        QCOMPARE(s->get_string("SEARCHBYMACDLG", "MACADDRESS_1", ""), std::string("02:11:22:33:44:55"));
    }

    void add_device_accepts_and_refuses_addresses() {
        struct Case {
            const char* ip;
            const char* mask;
            bool accepted;
        } cases[] = {
            {"198.18.1.10", "255.255.255.0", true},
            {"198.18.1.0", "255.255.255.0", false},
            {"198.18.1.255", "255.255.255.0", false},
            {"0.18.1.10", "255.255.255.0", false},
            {"230.1.1.1", "255.0.0.0", false},
            {"198.18.1.10", "0.0.0.0", false},
            {"not an address", "255.255.255.0", false},
        };
        // Each refused case shows the same single message. In order they are: a host part of all
        // zeros, the subnet broadcast, a first octet of 0, a first octet of 230 under an 8-bit
        // mask, an all-zero mask and text that does not parse. An empty message list goes with
        // acceptance, as the next check requires.
        for (const auto& c : cases) {
            testing::ScriptedOperator op;
            AddDeviceDialog dialog(op, nullptr);
            dialog.ip_edit()->setText(QString::fromLatin1(c.ip));
            dialog.netmask_edit()->setText(QString::fromLatin1(c.mask));
            dialog.model_edit()->setText(QStringLiteral("NS-2104"));
            dialog.accept();
            QCOMPARE(dialog.result() == QDialog::Accepted, c.accepted);
            QCOMPARE(op.texts().empty(), c.accepted);
            if (!c.accepted) QCOMPARE(op.texts()[0], std::string("Invalid settings of device address !"));
        }
    }

    void broadcast_dialog_remembers_addresses() {
        auto s = store();
        s->write_int("BROADCASTDLG", "SUMADDRESS", 3);
        s->write_string("BROADCASTDLG", "BADDRESS_1", "198.18.255.255");
        s->write_string("BROADCASTDLG", "BADDRESS_2", "198.19.255.255");
        s->write_string("BROADCASTDLG", "BADDRESS_3", "10.255.255.255");
        testing::ScriptedOperator op;
        // The address passed in selects the stored entry equal to it, which is why exactly one
        // item starts selected.
        BroadcastSearchDialog dialog(*s, *parse_ipv4("198.19.255.255"), op, nullptr);
        QCOMPARE(dialog.list()->topLevelItemCount(), 3);
        QCOMPARE(dialog.list()->selectedItems().size(), 1);
        QCOMPARE(dialog.list()->selectedItems()[0]->text(0), QStringLiteral("198.19.255.255"));
        QVERIFY(dialog.delete_button()->isEnabled());
        // Delete removes the selected entry. With nothing left selected, Delete is disabled.
        QTest::mouseClick(dialog.delete_button(), Qt::LeftButton);
        QVERIFY(!dialog.delete_button()->isEnabled());
        dialog.address_edit()->setText(QStringLiteral("198.18.3.255"));
        // After Add and OK, the dialog's answer is the added address. The saved list renumbers the
        // two survivors as 1 and 2 and stores the new entry as the third, keeping the count at 3.
        QTest::mouseClick(dialog.add_button(), Qt::LeftButton);
        dialog.accept();
        QCOMPARE(QString::fromStdString(format_ipv4(dialog.address())), QStringLiteral("198.18.3.255"));
        QCOMPARE(s->get_int("BROADCASTDLG", "SUMADDRESS", 0), 3);
        QCOMPARE(s->get_string("BROADCASTDLG", "BADDRESS_3", "gone"), std::string("198.18.3.255"));
    }

    void list_markers_sorting_legend_and_count() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        DeviceListView* list = frame.device_list();
        DiscoveryService& discovery = document.discovery();
        QCOMPARE(frame.ready_label()->text(), QStringLiteral("Ready, Total 0 devices"));

        // The first and third replies share one address, so both are marked as duplicated. Only
        // the first one has DHCP on.
        for (const auto& p : {reply("NS-2104", "198.18.1.20", 1, true), reply("NS-1101", "198.18.1.5", 2),
                              reply("ZEMA-4000", "198.18.1.20", 3), reply("Lu1234", "198.18.1.9", 4)})
            discovery.handle_datagram(p.data(), kPacketSize);
        QCOMPARE(list->model()->rowCount(), 4);
        QCOMPARE(frame.ready_label()->text(), QStringLiteral("Ready, Total 4 devices"));

        DeviceListModel& model = list->list_model();
        auto row_of = [&](const char* model_name) {
            for (int r = 0; r < model.rowCount(); ++r)
                if (model.index(r, DeviceListModel::ColModel).data().toString() == QLatin1String(model_name)) return r;
            return -1;
        };
        // The DHCP device with a duplicated IP, logged in: after a sort, "@ ! + " in that order.
        const int dhcp_row = row_of("NS-2104");
        QCOMPARE(model.caution(dhcp_row), QStringLiteral("@ ! "));
        // Both the record's login flag and the row's marker are set, so the login sign still shows
        // after the sort rebuilds the row order.
        const_cast<DeviceRecord*>(model.record(dhcp_row))->logged_in = 1;
        model.add_marker(dhcp_row, marker::login);
        list->sort_by(SORT_MODEL);
        QCOMPARE(model.caution(row_of("NS-2104")), QStringLiteral("@ ! + "));
        // The No column counts in display order, so the first row after a sort reads 1 whatever
        // record it holds.
        QCOMPARE(model.index(0, DeviceListModel::ColNo).data().toString(), QStringLiteral("1"));

        // The Model header twice: by model, one direction and then the other.
        list->sort_by_column(DeviceListModel::ColModel);
        // The first row takes either end of the model names, depending on the direction the first
        // click picks. The test only requires the two clicks to give opposite ends. The last row's
        // No still reads 4.
        const QString first_pass = model.index(0, DeviceListModel::ColModel).data().toString();
        list->sort_by_column(DeviceListModel::ColModel);
        const QString second_pass = model.index(0, DeviceListModel::ColModel).data().toString();
        QCOMPARE(QSet<QString>({first_pass, second_pass}), QSet<QString>({QStringLiteral("ZEMA-4000"), QStringLiteral("Lu1234")}));
        QVERIFY(first_pass != second_pass);
        QCOMPARE(model.index(3, DeviceListModel::ColNo).data().toString(), QStringLiteral("4"));

        QCOMPARE(DeviceListView::legend_text(),
                 QStringLiteral("'!': for duplicated IP address;'?': for duplicated MAC address;'+': for login "
                                "already;'<': for device being located;'@': DHCP mode is enabled"));
        // The tip holds the model and address separated by three spaces. Semicolons split it into
        // lines, as the tip-size test shows with "a;b".
        const QString tip = list->row_tip_text(row_of("Lu1234"));
        QCOMPARE(tip, QStringLiteral("Lu1234   198.18.1.9;IP Collide:  No;Login:  No"));

        // The drag carries the rows under the maker's format name; the list takes such drags and
        // file drops (and does nothing with them), and nothing else.
        std::unique_ptr<QMimeData> rows(model.mimeData({model.index(row_of("Lu1234"), 0)}));
        // The dragged rows travel under the list's own MIME format, which must not be empty. Only
        // that format is accepted on drag enter; plain text is refused.
        QVERIFY(!rows->data(QStringLiteral("CorvanePortlyn")).isEmpty());
        QMimeData text;
        text.setText(QStringLiteral("198.18.1.9"));
        for (const auto& [data, taken] : {std::pair<const QMimeData*, bool>{rows.get(), true}, {&text, false}}) {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &enter);
            QCOMPARE(enter.isAccepted(), taken);
        }

        // A new search empties the list: the count goes back to 0.
        document.table().clear_for_search(SearchType::broadcast);
        // Clearing for a new search empties the model at once, and the count in the status label
        // follows.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(frame.ready_label()->text(), QStringLiteral("Ready, Total 0 devices"));
    }

    void reset_ack_opens_a_reminder_that_closes_itself() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        ManagementPacket ack = reply("NS-2104", "198.18.1.77", 9);
        // A reply whose op is the reset acknowledgement adds no row; instead it opens a non-modal
        // reminder naming the sender.
        ack.bytes[pkt::op] = OP_RESET_ACK;
        document.discovery().handle_datagram(ack.data(), kPacketSize);
        QCOMPARE(frame.device_list()->model()->rowCount(), 0); // not a device reply
        auto* remind = frame.findChild<RemindWindow*>();
        QVERIFY(remind);
        QVERIFY(!remind->isModal());
        QCOMPARE(remind->windowTitle(), QStringLiteral("Remind"));
        QCOMPARE(remind->text_label()->text(), QStringLiteral("Reset Ack from: 198.18.1.77"));
        delete remind;

        // The third argument is passed as 20, and the window closes and deletes itself within
        // QTRY's default five-second wait; the QPointer turning null shows the deletion.
        QPointer<RemindWindow> quick = show_reset_ack(*parse_ipv4("198.18.1.78"), &frame, 20);
        QVERIFY(quick && quick->isVisible());
        QTRY_VERIFY(quick.isNull()); // closed, and deleted with it
    }

    void tip_shows_after_the_delay_only_when_enabled() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        DeviceTip& tip = frame.device_list()->tip();
        tip.set_text(QStringLiteral("a;b"));
        // A show request only arms the delay, so right after it the tip is pending but not yet
        // visible. hide_tip cancels the pending show.
        tip.request_show(QPoint(5, 5));
        QVERIFY(tip.pending());
        QVERIFY(!tip.isVisible());
        tip.hide_tip();
        QVERIFY(!tip.pending());
        // The text keeps clear of the border on every side.
        const QFontMetrics fm(tip.font());
        // The size comes from the semicolon-split lines: the height is two line heights plus
        // padding above and below, and the width is the wider line plus padding on both sides.
        QCOMPARE(tip.tip_size().height(), 2 * fm.height() + 2 * DeviceTip::kPadding);
        QCOMPARE(tip.tip_size().width(), std::max(fm.horizontalAdvance(QStringLiteral("a")),
                                                  fm.horizontalAdvance(QStringLiteral("b"))) +
                                             2 * DeviceTip::kPadding);
    }

    // The legend comes up when the mouse moves over the Caution header, as a real pointer moves:
    // on the header's viewport, where a header receives its mouse moves.
    void legend_shows_over_the_caution_header() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        frame.show();
        QApplication::setActiveWindow(&frame);
        DeviceListView* list = frame.device_list();
        list->setFocus();
        // Window activation and focus arrive asynchronously on the offscreen platform, so the
        // focus is polled for rather than asserted at once.
        QTRY_VERIFY(list->hasFocus());
        QHeaderView* header = list->horizontalHeader();
        // The point lies 3 pixels into the Caution section at half the header's height, in the
        // header viewport's coordinates, which is where the header receives its mouse moves.
        const QPoint over_caution(header->sectionViewportPosition(DeviceListModel::ColCaution) + 3, header->height() / 2);
        QMouseEvent move(QEvent::MouseMove, QPointF(over_caution), QPointF(header->viewport()->mapToGlobal(over_caution)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &move);
        QCOMPARE(list->tip().text(), DeviceListView::legend_text());
        QVERIFY(list->tip().pending());
        // Over another header the legend goes.
        const QPoint over_model(header->sectionViewportPosition(DeviceListModel::ColModel) + 3, header->height() / 2);
        QMouseEvent away(QEvent::MouseMove, QPointF(over_model), QPointF(header->viewport()->mapToGlobal(over_model)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &away);
        // Moving over another section cancels the pending show and keeps the tip hidden.
        QVERIFY(!list->tip().pending());
        QVERIFY(!list->tip().isVisible());
    }

    // A progress dialog that closes gives the keyboard back to the window and the widget that had
    // it, so the window's shortcuts work at once.
    void focus_returns_when_a_progress_dialog_closes() {
        testing::ScriptedOperator scripted;
        Document document(store(), &scripted);
        MainFrame frame(document, &scripted, &scripted.forms);
        frame.show();
        QApplication::setActiveWindow(&frame);
        frame.device_list()->setFocus();
        QTRY_VERIFY(frame.device_list()->hasFocus());
        // A real QtOperator supplies the progress dialog, while the frame keeps the scripted one
        // for everything else.
        QtOperator op(&frame);
        bool saw_dialog = false;
        op.run_blocking("Searching devices by IP addresses...", [&](const std::atomic<bool>&) {
            // Long enough for the dialog to show, bounded in any case.
            for (int i = 0; i < 100 && !saw_dialog; ++i) {
                // The worker polls every 20 ms, up to 100 times or about two seconds, and stops as
                // soon as the dialog is seen. Widgets are only looked at on the window thread,
                // through a blocking queued call that waits for the answer.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                QMetaObject::invokeMethod(&frame, [&] { saw_dialog = frame.findChild<QProgressDialog*>() != nullptr &&
                                                                   frame.findChild<QProgressDialog*>()->isVisible(); },
                                          Qt::BlockingQueuedConnection);
            }
        });
        QVERIFY(saw_dialog);
        // After run_blocking returns, both the active window and the list's focus must come back;
        // they are polled because activation is asynchronous.
        QTRY_VERIFY(frame.isActiveWindow());
        QTRY_VERIFY(frame.device_list()->hasFocus());
    }

    // A firmware transfer runs behind the progress dialog: its line shows the transfer's text, and
    // Esc or the Cancel button sets the flag the transfer watches.
    void transfer_progress_cancels_by_esc_and_cancel() {
        for (const bool by_escape : {true, false}) {
            QWidget window;
            window.show();
            QtOperator op(&window);
            bool cancelled = false;
            QString label;
            op.run_blocking(firmware_text::begin, [&](const std::atomic<bool>& cancel) {
                // Sets the bar to 40 and the label to the download text. The model and the four
                // octets are rendered as "model (a.b.c.d)" in the label checked below.
                op.progress(40, OperatorText(firmware_text::downloading, {"fw.hex", "NS-2104", "198", "18", "1", "20"}));
                bool pressed = false;
                // Bounded: five seconds at most.
                for (int i = 0; i < 250 && !cancel.load(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    if (pressed) continue;
                    QMetaObject::invokeMethod(
                        &window,
                        [&] {
                            auto* dialog = window.findChild<QProgressDialog*>();
                            // The press waits until the label shows the file name, so the label
                            // read here is the transfer's text rather than the begin text. The
                            // pressed flag ensures a single Esc or click.
                            if (!dialog || !dialog->isVisible()) return;
                            if (dialog->findChild<QLabel*>()) label = dialog->findChild<QLabel*>()->text();
                            if (!label.contains(QStringLiteral("fw.hex"))) return;
                            if (by_escape)
                                QTest::keyClick(dialog, Qt::Key_Escape);
                            else
                                dialog->findChild<QPushButton*>()->click();
                            pressed = true;
                        },
                        Qt::BlockingQueuedConnection);
                }
                // The flag is read inside the worker before run_blocking returns; this is the
                // value the check after the call relies on.
                cancelled = cancel.load();
            });
            QVERIFY2(cancelled, by_escape ? "Esc" : "Cancel");
            QCOMPARE(label, QStringLiteral("Downloading fw.hex to NS-2104 (198.18.1.20)"));
        }
    }

    // The columns fit the list (no horizontal scrollbar, the last one stretching), the sorted column
    // shows its arrow, and window size and column widths come back in the next session.
    void columns_fit_sort_arrow_shows_and_layout_is_remembered() {
        testing::ScriptedOperator op;
        auto shared_store = store();
        // The path is read before the store is moved into the Document; after the move
        // shared_store is empty.
        const std::filesystem::path profile = shared_store->path();
        QSize window_size;
        int ip_width = 0;
        {
            Document document(std::move(shared_store), &op);
            MainFrame frame(document, &op, &op.forms);
            frame.resize(900, 500);
            frame.show();
            DeviceListView* list = frame.device_list();
            // The columns are laid out after the window shows, so the check polls until the first
            // column has a width and the header fits in the viewport.
            QTRY_VERIFY(list->columnWidth(0) > 0 && list->horizontalHeader()->length() <= list->viewport()->width());
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            QVERIFY(list->horizontalHeader()->stretchLastSection());
            // At start the sort arrow is on the IP column.
            QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), int(DeviceListModel::ColIp));
            // A click on the MAC header sorts by it; a click on a column that does not sort leaves
            // the arrow where the sorting is.
            for (int column : {int(DeviceListModel::ColMac), int(DeviceListModel::ColNo)}) {
                // The middle of the section: its edges are the resize grips.
                const QPoint at(list->horizontalHeader()->sectionViewportPosition(column) +
                                    list->horizontalHeader()->sectionSize(column) / 2,
                                list->horizontalHeader()->height() / 2);
                // The click on MAC moves the arrow there. The click on No leaves it on MAC, so
                // both passes expect MAC.
                QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {}, at);
                QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), int(DeviceListModel::ColMac));
            }
            list->setColumnWidth(DeviceListModel::ColIp, 177);
            // The width compared in the next session is the one the view actually holds, not the
            // requested 177.
            ip_width = list->columnWidth(DeviceListModel::ColIp);
            window_size = frame.size();
            // Closing the frame, and leaving the scope, ends the first session; the layout must be
            // saved by then for the second Document over the same profile file to restore it.
            frame.close();
        }
        Document again(std::make_unique<ProfileStore>(profile), &op);
        MainFrame frame(again, &op, &op.forms);
        QCOMPARE(frame.device_list()->columnWidth(DeviceListModel::ColIp), ip_width);
        QCOMPARE(frame.size(), window_size);
    }

    // A full list says how many replies it dropped instead of looking complete.
    void full_list_says_how_many_replies_it_dropped() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        for (int i = 0; i < DeviceTable::kCapacity + 3; ++i) {
            // The third octet is 1 + i/250 and the fourth 1 + i%250, so i = 0 gives .1.1, i = 249
            // gives .1.250 and i = 250 gives .2.1. No host octet is 0 or 255, and every address is
            // distinct.
            const std::string ip = "198.18." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
            ManagementPacket p = reply("NS-2104", ip.c_str(), static_cast<std::uint8_t>(i));
            // The low byte of i is the last MAC byte and the next byte goes just before it, so
            // each MAC is distinct for i up to 65535.
            p.bytes[pkt::mac + 4] = static_cast<std::uint8_t>(i >> 8);
            document.discovery().handle_datagram(p.data(), kPacketSize);
        }
        QCOMPARE(document.table().count(), DeviceTable::kCapacity);
        // ready_text() gives the plain count straight away. The label gains the dropped-reply
        // count later, which is why only the label is polled.
        QCOMPARE(frame.ready_text(), QStringLiteral("Ready, Total 512 devices"));
        QTRY_COMPARE(frame.ready_label()->text(),
                     QStringLiteral("Ready, Total 512 devices; the list is full: 3 more replies were dropped"));
    }

    // Settings that cannot be written are told once, naming the file, not silently dropped.
    void settings_that_cannot_be_kept_are_told_once() {
        // A regular file stands where the profile's folder should be, so the profile can never be
        // created beneath it.
        const std::filesystem::path blocker = std::filesystem::path(dir_.path().toStdString()) / "not-a-folder";
        { std::ofstream(blocker) << "x"; }
        const std::filesystem::path profile = blocker / "profile.ini";
        testing::ScriptedOperator op;
        Document document(std::make_unique<ProfileStore>(profile), &op);
        MainFrame frame(document, &op, &op.forms);
        (void)document.store().write_int("Settings", "SearchSeconds", 30);
        (void)document.store().write_int("Settings", "SearchSeconds", 40);
        // Two failed writes produce one message, which begins with the profile's full path in
        // quotes.
        QCOMPARE(op.texts().size(), std::size_t(1));
        QVERIFY(QString::fromStdString(op.texts()[0]).startsWith(
            QStringLiteral("The settings cannot be kept in \"%1\"").arg(QString::fromStdString(profile.string()))));
        frame.close(); // saving at the end fails too, and is not told again
        QCOMPARE(op.texts().size(), std::size_t(1));
        std::filesystem::remove(blocker);
    }

    // The list's menu offers the built commands for the rows under the mouse, enabled by the same
    // rules as the menus; Ctrl+Shift+A selects every row, Ctrl+A still adds a device.
    void list_context_menu_and_select_all() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        DeviceListView* list = frame.device_list();
        for (const auto& p : {reply("NS-2104", "198.18.1.20", 1), reply("NS-1101", "198.18.1.5", 2),
                              reply("Lu1234", "198.18.1.9", 3)})
            document.discovery().handle_datagram(p.data(), kPacketSize);
        frame.resize(900, 500);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(list->selected_rows().empty());

        // Each action is rendered as its text, with " (off)" when disabled and "|" for a
        // separator, joined by commas, so the whole menu compares as one string.
        const auto entries = [](QMenu& menu) {
            QStringList texts;
            for (QAction* a : menu.actions())
                texts << (a->isSeparator() ? QStringLiteral("|") : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
            return texts.join(QLatin1Char(','));
        };
        // 10 pixels in from the left and 2 below the top of row 1's rectangle, so the point falls
        // inside that row.
        const QPoint on_row1(10, list->rowViewportPosition(1) + 2);
        auto menu = frame.list_menu(on_row1);
        // Opening the menu over a row that is not selected selects only that row. The expected
        // entries are the commands enabled for one device that is not logged in.
        QCOMPARE(list->selected_rows(), std::vector<int>{1});
        QCOMPARE(entries(*menu), QStringLiteral("Log&in...,Log&out... (off),Change &Password... (off),|,&Network...,"
                                                "COM &Port... (off),&SNMP... (off),|,&Locate,&Reboot,|,"
                                                "&Import Setting... (off),&Export Setting... (off),Firmware &Download...,|,"
                                                "Config by browser,Config by Telnet,Ping...,|,Select &All"));
        // A row already in the selection keeps the selection as it is.
        list->selectAll();
        QCOMPARE(list->selected_rows().size(), std::size_t(3));
        menu = frame.list_menu(QPoint(10, list->rowViewportPosition(2) + 2));
        QCOMPARE(list->selected_rows().size(), std::size_t(3));

        list->clearSelection();
        // Select All takes Ctrl+Shift+A, because Ctrl+A belongs to adding a device.
        QCOMPARE(frame.action(CommandId::select_all)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
        QCOMPARE(frame.action(CommandId::add_device)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
        frame.action(CommandId::select_all)->trigger();
        QCOMPARE(list->selected_rows().size(), std::size_t(3));
    }

    void about_box_says_what_and_where() {
        AboutDialog about({"/home/op/.config/Corvane/profile.ini", "/opt/nw/bin/Portlyn.ini"});
        // The details must name the program version, the Qt version running at the time, both file
        // paths and a build line.
        const QString details = about.details();
        for (const QString& part : {QStringLiteral("Version: 5.20.0"), QStringLiteral("Qt: ") + QString::fromLatin1(qVersion()),
                                    QStringLiteral("Settings: /home/op/.config/Corvane/profile.ini"),
                                    QStringLiteral("Model file: /opt/nw/bin/Portlyn.ini"), QStringLiteral("Build: ")})
            QVERIFY2(details.contains(part), qPrintable(details));
        // The settings folder is the parent directory of the settings file's path.
        QCOMPARE(about.settings_folder(), QStringLiteral("/home/op/.config/Corvane"));
        QVERIFY(about.open_folder_button()->isEnabled());
    }

    // Export: the options follow "Save all", the port shows, an existing file is replaced only on
    // Yes. Import: the file is read on every edit of the path, a file for another model is refused.
    void settings_file_dialogs() {
        testing::ScriptedOperator op;
        SettingsFile settings;
        std::strcpy(settings.info.model, "NS-2104");
        settings.info.ip = *parse_ipv4("198.18.1.10");
        settings.info.ports = 1;
        PortSettings port;
        port.baud = 9600;
        port.data_bits = 8;
        port.link_mode = 1;
        port.link_port = 4001;
        settings.ports = {port};
        const std::filesystem::path dir = dir_.path().toStdString();
        ExportPrompt prompt;
        std::strcpy(prompt.device.model, "NS-2104");
        prompt.type = "Normal";
        prompt.settings = settings;
        prompt.path = dir / "a.nwx";
        {
            // With no other devices left to export, the save-all box and the automatic-name choice
            // are disabled.
            ExportSettingsDialog single(prompt, op);
            QVERIFY(!single.save_all_check()->isEnabled());
            QVERIFY(!single.auto_name_radio()->isEnabled());
        }
        prompt.remaining = 3;
        ExportSettingsDialog dialog(prompt, op);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Export NS-2104 Settings"));
        QVERIFY(dialog.save_all_check()->isEnabled());
        // With three more devices, save-all is enabled. The pop-up choice follows it: ticking
        // checks and enables it, and unticking unchecks and disables it.
        QVERIFY(!dialog.popup_radio()->isEnabled());
        dialog.save_all_check()->setChecked(true);
        QVERIFY(dialog.popup_radio()->isChecked());
        QVERIFY(dialog.auto_name_radio()->isEnabled());
        dialog.save_all_check()->setChecked(false);
        QVERIFY(!dialog.popup_radio()->isChecked());
        QVERIFY(!dialog.popup_radio()->isEnabled());
        QCOMPARE(dialog.view()->field_text(QStringLiteral("Baud rate:")), QStringLiteral("9600"));
        // With link mode 1, the second link line shows the local port.
        QCOMPARE(dialog.view()->field_text(QStringLiteral("link2")), QStringLiteral("Local port: 4001"));
        { std::ofstream(dir / "a.nwx") << "old"; }
        // The scripted operator takes its answers to yes/no questions from this queue. No to
        // replacing the existing file keeps the dialog Rejected and shows a message naming the
        // file.
        op.answers = {false};
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), OperatorText(settings_text::file_exists, {(dir / "a.nwx").string()}).render());
        op.answers = {true};
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.answer().path, dir / "a.nwx");

        // The catalog comes from the data file in the source tree. The written file must be
        // readable through it for the import dialog to show the model and address.
        const ModelCatalog catalog(std::filesystem::path(NODEWEAVE_SOURCE_DIR) / "data" / "Portlyn.ini");
        QVERIFY(write_settings_file(dir / "b.nwx", settings, "Normal", catalog));
        ImportPrompt import;
        std::strcpy(import.target.model, "NS-2104");
        import.type = "Normal";
        import.path = dir / "b.nwx";
        import.catalog = &catalog;
        ImportSettingsDialog reader(import, op);
        QCOMPARE(reader.model_label()->text(), QStringLiteral("NS-2104"));
        QCOMPARE(reader.view()->ip_edit()->text(), QStringLiteral("198.18.1.10"));
        QVERIFY(!reader.apply_all_check()->isEnabled());
        // The file is read again on every edit of the path. A path that names no file clears the
        // model label and leaves the answer without a file.
        reader.path_edit()->setText(QString::fromStdString((dir / "b.nw").string())); // a partial path
        QCOMPARE(reader.model_label()->text(), QString());
        QVERIFY(!reader.answer().file);
        reader.path_edit()->setText(QString::fromStdString((dir / "b.nwx").string()));
        QVERIFY(reader.answer().file);

        std::strcpy(import.target.model, "NS-1101");
        ImportSettingsDialog other(import, op);
        // A file written for another model is refused at OK with its own message.
        other.accept();
        QCOMPARE(other.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), std::string(settings_text::different_model));
    }

    // The firmware dialog: AP is chosen at the start, the options follow the selection, every
    // press of Upgrade remembers both paths and the chosen file must pass the name and file check.
    void firmware_dialog_rules() {
        testing::ScriptedOperator op;
        const std::filesystem::path dir = dir_.path().toStdString();
        { std::ofstream(dir / "FW.HEX") << ":00000001FF\n"; }
        { std::ofstream(dir / "fw.hex.txt") << "x"; }
        { std::ofstream(dir / "k.bina") << "x"; }
        FirmwareDownloadPrompt prompt;
        std::strcpy(prompt.device.model, "NS-2104");
        prompt.device.ip = *parse_ipv4("198.18.1.10");
        prompt.device.kernel_major = 1;
        prompt.device.kernel_minor = 7;
        std::strcpy(prompt.device.ap_info, "Serial Server V4.20");
        // The kernel path is the directory itself, with a trailing separator. The AP path is a
        // file whose extension continues past the expected one.
        prompt.kernel_path = (dir / "").string();
        prompt.ap_path = (dir / "fw.hex.txt").string();
        std::vector<FirmwareDialogAnswer> remembered;
        prompt.remember = [&](const FirmwareDialogAnswer& a) { remembered.push_back(a); };
        {
            FirmwareDownloadDialog single(prompt, op);
            QVERIFY(!single.apply_all_check()->isEnabled());
            QVERIFY(!single.report_check()->isEnabled());
            QVERIFY(single.ap_radio()->isChecked());
            QVERIFY(!single.kernel_edit()->isEnabled() && !single.kernel_browse()->isEnabled());
            QVERIFY(single.ap_edit()->isEnabled());
            // The kernel version is shown as V<major>.<minor>, here V1.7, next to the AP text.
            QVERIFY(single.versions_label()->text().contains(QStringLiteral("V1.7")));
            QVERIFY(single.versions_label()->text().contains(QStringLiteral("Serial Server V4.20")));
        }
        prompt.selected = 3;
        FirmwareDownloadDialog dialog(prompt, op);
        // With three devices selected, apply-to-all is enabled. The report box follows
        // apply-to-all, enabled only while it is ticked.
        QVERIFY(dialog.apply_all_check()->isEnabled());
        QVERIFY(!dialog.report_check()->isEnabled());
        dialog.apply_all_check()->setChecked(true);
        QVERIFY(dialog.report_check()->isEnabled());
        dialog.apply_all_check()->setChecked(false);
        QVERIFY(!dialog.report_check()->isEnabled());

        struct Case {
            bool kernel;
            std::string file;
            bool accepted;
            const char* message; // shown when refused
        };
        const Case cases[] = {
            {false, "fw.hex.txt", false, firmware_text::ap_invalid},
            {false, "missing.hex", false, firmware_text::ap_invalid},
            {true, "k.bina", true, nullptr}, // one character after the extension passes
            {true, "missing.bin", false, firmware_text::kernel_invalid},
            {false, "FW.HEX", true, nullptr},
        };
        for (const Case& k : cases) {
            // The result is reset before each press, so a refused OK cannot be mistaken for the
            // previous case's acceptance.
            dialog.setResult(QDialog::Rejected);
            (k.kernel ? dialog.kernel_radio() : dialog.ap_radio())->setChecked(true);
            QCOMPARE(dialog.kernel_edit()->isEnabled(), k.kernel);
            (k.kernel ? dialog.kernel_edit() : dialog.ap_edit())->setText(QString::fromStdString((dir / k.file).string()));
            const std::size_t shown = op.texts().size();
            dialog.accept();
            QCOMPARE(dialog.result(), int(k.accepted ? QDialog::Accepted : QDialog::Rejected));
            if (k.accepted) {
                QCOMPARE(op.texts().size(), shown);
            } else {
                QCOMPARE(op.texts().back(), std::string(k.message));
            }
            // The remember callback fires on every press of Upgrade, refused or not, and chosen()
            // is the path of whichever choice is selected; hence one remembered entry per case.
            QCOMPARE(remembered.back().chosen(), (dir / k.file).string());
        }
        QCOMPARE(remembered.size(), std::size(cases));
        // The final accepted case leaves the AP choice selected, with the AP path taken from it.
        QCOMPARE(dialog.answer().ap_path, (dir / "FW.HEX").string());
        QVERIFY(!dialog.answer().kernel);
    }

    // The command: offered for the focused device, its dialog remembers the paths in the profile;
    // the result table lists every device; the reminder names the device.
    void firmware_command_results_and_reminder() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        for (const auto& p : {reply("NS-2104", "198.18.1.20", 1), reply("NS-1101", "198.18.1.5", 2)})
            document.discovery().handle_datagram(p.data(), kPacketSize);
        QVERIFY(!frame.action(CommandId::parameter_download)->isEnabled());
        QAction* download = frame.action(CommandId::firmware_download);
        QCOMPARE(download->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
        // The states are recomputed explicitly here after each change of selection before they are
        // read.
        frame.update_command_states();
        QVERIFY(!download->isEnabled());
        frame.device_list()->select_only(0);
        frame.update_command_states();
        QVERIFY(download->isEnabled());
        QVERIFY(frame.action(CommandId::parameter_download)->isEnabled());
        QVERIFY(frame.action(CommandId::parameter_download)->shortcut().isEmpty());
        const std::filesystem::path dir = dir_.path().toStdString();
        FirmwareDialogAnswer refused;
        refused.ap_path = (dir / "nothing.hex").string();
        refused.kernel_path = (dir / "kernel.hex").string();
        // The first prompt takes the queued answer and is refused by the file check. The prompt
        // after it finds the queue empty, which ends the command as cancelled. Both paths are
        // still written to the profile.
        op.firmware.answers = {refused}; // refused by the check, then cancelled
        download->trigger();
        QCOMPARE(op.firmware.prompts.size(), std::size_t(1));
        QCOMPARE(op.texts().back(), std::string(firmware_text::ap_invalid));
        QCOMPARE(document.store().get_string(kFirmwareSection, kApPathKey, ""), refused.ap_path);
        QCOMPARE(document.store().get_string(kFirmwareSection, kKernelPathKey, ""), refused.kernel_path);
        op.firmware.answers.clear();
        download->trigger();
        // The second run's prompt starts from the AP path remembered in the profile.
        QCOMPARE(op.firmware.prompts.back().ap_path, refused.ap_path);

        DeviceRecord a{}, b{};
        std::strcpy(a.model, "NS-2104");
        a.ip = *parse_ipv4("198.18.1.20");
        std::strcpy(b.model, "NS-1101");
        b.ip = *parse_ipv4("198.18.1.5");
        std::vector<FirmwareDeviceResult> results(2);
        // The results hold pointers to these records, so the records must outlive the table. The
        // columns read address, outcome text and error.
        results[0].record = &a;
        results[0].outcome = Outcome::done;
        results[1].record = &b;
        results[1].outcome = Outcome::unreachable;
        results[1].error = "no_connection: refused";
        FirmwareResultsDialog table(results);
        QCOMPARE(table.table()->rowCount(), 2);
        QCOMPARE(table.table()->item(0, 1)->text(), QStringLiteral("198.18.1.20"));
        QCOMPARE(table.table()->item(0, 2)->text(), QStringLiteral("Upgraded"));
        QCOMPARE(table.table()->item(1, 2)->text(), QStringLiteral("Not reached"));
        QCOMPARE(table.table()->item(1, 3)->text(), QStringLiteral("no_connection: refused"));

        QPointer<RemindWindow> remind = show_firmware_reminder(a, &frame);
        QCOMPARE(remind->text_label()->text(), QStringLiteral("The device (NS-2104, IP:198.18.1.20) has been upgraded firmware."));
        QCOMPARE(remind->windowTitle(), QStringLiteral("Remind"));
        remind->close();
        // Closing the reminder deletes it, which the QPointer shows by turning null.
        QTRY_VERIFY(remind.isNull());
    }

    // The parameter file dialog keeps the path it was given and refuses a missing file; the FTP
    // login offers the device's user name and holds both fields to the record's limits.
    void parameter_dialogs_rules() {
        testing::ScriptedOperator op;
        const std::filesystem::path dir = dir_.path().toStdString();
        { std::ofstream(dir / "scale.par") << "p"; }
        ParameterFilePrompt file;
        std::strcpy(file.device.model, "Lu1234");
        file.device.ip = *parse_ipv4("198.18.1.9");
        file.path = (dir / "missing.par").string();
        std::vector<std::string> remembered;
        file.remember = [&](const std::string& p) { remembered.push_back(p); };
        ParameterFileDialog files(file, op);
        QCOMPARE(files.windowTitle(), QStringLiteral("Download Parameter File from Disk"));
        // The given path names no file, so OK is refused. It is remembered anyway, and so is the
        // accepted path that follows, in that order.
        files.accept();
        QCOMPARE(files.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), std::string(parameter_text::invalid_file));
        files.path_edit()->setText(QString::fromStdString((dir / "scale.par").string()));
        files.accept();
        QCOMPARE(files.result(), int(QDialog::Accepted));
        QCOMPARE(remembered, (std::vector<std::string>{(dir / "missing.par").string(), (dir / "scale.par").string()}));

        FtpLoginPrompt login;
        login.device = file.device;
        std::strcpy(login.device.user_name, "admin");
        FtpLoginDialog dialog(login, op);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Authorize"));
        // The user field starts from the device's user name and can be edited.
        QCOMPARE(dialog.user_edit()->text(), QStringLiteral("admin"));
        QVERIFY(dialog.user_edit()->isEnabled());
        QCOMPARE(dialog.password_edit()->echoMode(), QLineEdit::Password);
        struct Case {
            int user, password;
            bool accepted;
            std::string message;
        };
        const Case cases[] = {
            {20, 1, false, "The user name for Lu1234 ( 198.18.1.9 ) is invalid!"},
            {19, 20, false, security_text::password_too_long},
            {19, 19, true, ""},
        };
        // The user name is checked before the password. A 20-character user with a short password
        // therefore fails on the user, and 19 and 19 pass.
        for (const Case& k : cases) {
            dialog.setResult(QDialog::Rejected);
            dialog.user_edit()->setText(QString(k.user, QLatin1Char('u')));
            dialog.password_edit()->setText(QString(k.password, QLatin1Char('p')));
            dialog.accept();
            QCOMPARE(dialog.result(), int(k.accepted ? QDialog::Accepted : QDialog::Rejected));
            if (!k.accepted) QCOMPARE(op.texts().back(), k.message);
        }
        QCOMPARE(dialog.answer().user_name, std::string(19, 'u'));
    }

    void login_dialog_rules() {
        testing::ScriptedOperator op;
        // The single-device form leaves apply-to-all off and the user field read-only, filled from
        // the given name.
        LoginDialog single({"NS-2104", "198.18.1.10", "admin", 1, false}, op);
        QVERIFY(!single.apply_check()->isEnabled());
        QVERIFY(!single.user_edit()->isEnabled());
        QCOMPARE(single.user_edit()->text(), QStringLiteral("admin"));
        QCOMPARE(single.password_edit()->echoMode(), QLineEdit::Password);
        single.password_edit()->setText(QString(20, QLatin1Char('p')));
        single.accept();
        QCOMPARE(single.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), std::string("The characters of password is too long!"));
        single.password_edit()->setText(QString(19, QLatin1Char('p')));
        single.accept();
        QCOMPARE(single.result(), int(QDialog::Accepted));
        QCOMPARE(single.answer().password, std::string(19, 'p'));
        // The limits count the bytes that go into the record: ten two-byte letters are too many.
        single.setResult(QDialog::Rejected);
        // U+00E9 takes two bytes in UTF-8, so ten of them make 20 bytes, over the same limit that
        // 19 ASCII characters meet.
        single.password_edit()->setText(QString(10, QChar(0xE9)));
        single.accept();
        QCOMPARE(single.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), std::string("The characters of password is too long!"));

        LoginDialog named({"NS-2104", "198.18.1.10", std::string(20, 'u'), 3, true}, op);
        QVERIFY(named.apply_check()->isEnabled());
        QCOMPARE(named.windowTitle(), QStringLiteral("Authorize"));
        // The 20-character user name is refused at OK even though nothing was typed.
        named.accept();
        QCOMPARE(op.texts().back(), std::string("The user name for NS-2104 ( 198.18.1.10 ) is invalid!"));
    }

    void password_dialog_rules() {
        struct Case {
            const char* old_text;
            const char* new_text;
            const char* verify;
            std::size_t limit;
            const char* message; // "" when accepted
        } cases[] = {
            {"        ", "abcdefgh", "abcdefgh", 8, ""},
            {"        ", "abcdefghi", "abcdefghi", 8, "The characters of new password is too long!"},
            {"        ", "abcdefghi", "abcdefghi", 20, ""},
            {" *old* ", "a", "b", 20, "Your new password entries did not match, \nplease retype them."},
            {"\t*old pw*  ", "n", "n", 20, ""},
            {"        ", "\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9\u00e9\u00e9", 8,
             "The characters of new password is too long!"}, // five letters, ten bytes
        };
        for (const auto& c : cases) {
            testing::ScriptedOperator op;
            PasswordDialog dialog({"Lu1234", "198.18.1.30", 1, c.limit}, op);
            QCOMPARE(dialog.old_edit()->text(), QStringLiteral("        "));
            dialog.old_edit()->setText(QString::fromUtf8(c.old_text));
            dialog.new_edit()->setText(QString::fromUtf8(c.new_text));
            dialog.verify_edit()->setText(QString::fromUtf8(c.verify));
            dialog.accept();
            if (*c.message) {
                QCOMPARE(dialog.result(), int(QDialog::Rejected));
                QCOMPARE(op.texts().size(), std::size_t(1));
                QCOMPARE(op.texts()[0], std::string(c.message));
                continue;
            }
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            const PasswordAnswer a = dialog.answer();
            // Leaving the old field as its eight spaces means the login password is used. For the
            // tab-and-asterisk input, the old password read back is just the words between the
            // asterisks.
            QCOMPARE(a.old_is_login_password, std::string(c.old_text) == "        ");
            if (!a.old_is_login_password) QCOMPARE(a.old_password, std::string("old pw"));
            QCOMPARE(a.new_password, std::string(c.new_text));
        }
    }

    void network_dialog_fields_and_rules() {
        testing::ScriptedOperator op;
        NetworkSettingsPrompt prompt;
        prompt.model = "NS-2104";
        prompt.ip = "198.18.1.10";
        prompt.initial = {"198.18.1.10", "255.255.0.0", "198.18.0.1", true, "press-line-1", ""};
        NetworkSettingsDialog dialog(prompt, op);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Network Setting"));
        // With one address, the dialog has no second address field.
        QVERIFY(dialog.ip2_edit() == nullptr);
        QVERIFY(dialog.findChild<QLabel*>()->text().contains(
            QStringLiteral("Please set the appropriate IP settings for this device (NS-2104, 198.18.1.10).")));
        // DHCP on: the addresses are filled but cannot be edited; off: they can.
        QCOMPARE(dialog.ip_edit()->text(), QStringLiteral("198.18.1.10"));
        QVERIFY(dialog.dhcp_check()->isChecked());
        // With DHCP on, the address fields show the values but are disabled; one click turns DHCP
        // off and enables them.
        QVERIFY(!dialog.ip_edit()->isEnabled() && !dialog.netmask_edit()->isEnabled() && !dialog.gateway_edit()->isEnabled());
        dialog.dhcp_check()->click();
        QVERIFY(dialog.ip_edit()->isEnabled() && dialog.netmask_edit()->isEnabled() && dialog.gateway_edit()->isEnabled());

        // The dialog is shown before the refused OKs, since each refusal selects text in the
        // offending field.
        dialog.show();
        dialog.ip_edit()->setText(QStringLiteral("224.1.2.3"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), std::string(network_text::first_byte));
        // A first octet of 224 is refused and just that octet is selected.
        QCOMPARE(dialog.ip_edit()->selectedText(), QStringLiteral("224")); // the first byte
        dialog.ip_edit()->setText(QStringLiteral("10.1.2.3"));
        dialog.netmask_edit()->setText(QStringLiteral("255.0.0.0"));
        dialog.host_name_edit()->setText(QString(17, QLatin1Char('h')));
        dialog.accept();
        QCOMPARE(op.texts().back(), std::string(network_text::name_too_long));
        // A host name of 17 characters is refused and selected; 16 pass. Only two messages are
        // shown in all.
        QCOMPARE(dialog.host_name_edit()->selectedText(), QString(17, QLatin1Char('h')));
        dialog.host_name_edit()->setText(QString(16, QLatin1Char('h')));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.form().ip, std::string("10.1.2.3"));
        QCOMPARE(dialog.form().dhcp, false);
        QCOMPARE(op.texts().size(), std::size_t(2));

        prompt.two_address = true;
        prompt.initial.ip2 = "198.18.2.40";
        NetworkSettingsDialog twin(prompt, op);
        QVERIFY(twin.ip2_edit() != nullptr);
        QCOMPARE(twin.ip2_edit()->text(), QStringLiteral("198.18.2.40"));
        // The second address follows the DHCP box like the first.
        QVERIFY(!twin.ip2_edit()->isEnabled());
        twin.dhcp_check()->click();
        QVERIFY(twin.ip2_edit()->isEnabled());
    }

    void snmp_dialog_rules() {
        testing::ScriptedOperator op;
        SnmpPrompt prompt;
        prompt.model = "NS-2104";
        prompt.ip = "198.18.1.10";
        prompt.readable = true;
        prompt.initial = {"press-line", "hall 1", "ops", false};
        SnmpDialog dialog(prompt, op);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("SNMP Setting"));
        QVERIFY(dialog.findChild<QLabel*>()->text().contains(
            QStringLiteral("Please set the appropriate SNMP settings for this device (NS-2104, 198.18.1.10).")));
        QCOMPARE(dialog.name_edit()->text(), QStringLiteral("press-line"));
        QCOMPARE(dialog.contact_edit()->text(), QStringLiteral("ops"));
        // With one device selected, apply-to-all is disabled.
        QVERIFY(!dialog.apply_check()->isEnabled());
        dialog.show();
        // Each text in turn: 17 characters are named, selected and focused; 16 pass.
        const struct {
            QLineEdit* edit;
            const char* message;
        } fields[] = {{dialog.name_edit(), snmp_text::name_too_long},
                      {dialog.location_edit(), snmp_text::location_too_long},
                      {dialog.contact_edit(), snmp_text::contact_too_long}};
        // Each field is set back to 16 characters before the next one is tried, so each refusal
        // comes from the field just set; the three refusals make the three messages counted after.
        for (const auto& f : fields) {
            f.edit->setText(QString(17, QLatin1Char('x')));
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(op.texts().back(), std::string(f.message));
            QCOMPARE(f.edit->selectedText(), QString(17, QLatin1Char('x')));
            // On the offscreen platform the dialog may not be active, so focus is only required
            // when it is.
            QVERIFY(f.edit->hasFocus() || QApplication::focusWidget() == f.edit || !dialog.isActiveWindow());
            f.edit->setText(QString(16, QLatin1Char('x')));
        }
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.answer().contact, std::string(16, 'x'));
        QCOMPARE(op.texts().size(), std::size_t(3));

        // Texts that could not be read: OK closes at once, whatever is typed.
        prompt.readable = false;
        // With the texts unreadable, OK does not check them: 20 characters are accepted with no
        // new message, and three selected devices enable apply-to-all.
        prompt.initial = {};
        prompt.selected_count = 3;
        SnmpDialog unread(prompt, op);
        QVERIFY(unread.apply_check()->isEnabled());
        QVERIFY(unread.name_edit()->text().isEmpty());
        unread.name_edit()->setText(QString(20, QLatin1Char('n')));
        unread.accept();
        QCOMPARE(unread.result(), int(QDialog::Accepted));
        QCOMPARE(op.texts().size(), std::size_t(3));
    }

    // "&SNMP..." needs a focused, logged-in device outside the ZEMA family; "COM &Port..." any
    // focused, logged-in device.
    void snmp_and_com_port_enabling() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        DeviceListView* list = frame.device_list();
        ManagementPacket zema = reply("ZEMA-4000", "198.18.1.20", 3);
        zema.bytes[pkt::protocol_level] = 2;
        for (const auto& p : {reply("NS-2104", "198.18.1.10", 1), zema})
            document.discovery().handle_datagram(p.data(), kPacketSize);
        QAction* snmp = frame.action(CommandId::snmp);
        QAction* com_port = frame.action(CommandId::com_port);
        QCOMPARE(snmp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(com_port->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        for (int row = 0; row < 2; ++row) {
            // Setting the current index and selecting the row give the device the focus and the
            // selection the commands need.
            list->setCurrentIndex(list->model()->index(row, 0));
            list->selectRow(row);
            QVERIFY(!snmp->isEnabled()); // not logged in
            QVERIFY(!com_port->isEnabled());
            // The flag is set on the record through the selection. Clearing and reselecting
            // recomputes the states.
            list->selection().first->logged_in = 1;
            list->clearSelection(); // the states follow the selection
            list->selectRow(row);
            // Row 1 is taken to be the second reply, in the order the replies were handled.
            const bool is_zema = row == 1;
            QCOMPARE(snmp->isEnabled(), !is_zema);
            QVERIFY(com_port->isEnabled());
        }
    }

    // The page shows the port's values by the mapping, and its controls keep their rules.
    void com_port_page_controls() {
        SheetFixture f(PageTemplate::other, 2);
        f.ports[1] = sample_port(4001);
        f.ports[1].sn_delim_kind = 3;
        f.ports[1].sn_delim_value = 0x0D0A;
        f.ports[1].data_bits = 5; // no choice stands for 5
        // The alias goes into the fixed-size field through the bounded writer.
        put_bounded_text(f.ports[1].alias, sizeof f.ports[1].alias, "scale");
        f.ports[2] = sample_port(4002);
        ComPortSheet& sheet = *f.dialog;
        // Only one device is selected, so the same-model box is disabled. Each tab is named
        // COM<n>.
        QCOMPARE(sheet.windowTitle(), QStringLiteral("COM Ports Setting (NS-2104, 198.18.1.10)"));
        QCOMPARE(sheet.tabs()->count(), 2);
        QCOMPARE(sheet.tabs()->tabText(1), QStringLiteral("COM2"));
        QVERIFY(!sheet.same_model_check()->isEnabled());
        ComPortPage* page = sheet.page(0);
        // Nothing is shown until the page is activated, which runs the sheet's read for it.
        QVERIFY(!page->baud_group()->isEnabled()); // nothing read yet
        page->activate();
        QCOMPARE(page->baud_group()->value(), std::optional<std::uint32_t>(9600));
        // This template has no choice for 5 data bits, so the data group reports no value.
        QVERIFY(!page->data_group()->value());
        QCOMPARE(page->alias_edit()->text(), QStringLiteral("scale"));
        QVERIFY(page->delimiter(0).characters->isChecked());
        QCOMPARE(page->delimiter(0).characters_edit->text(), QStringLiteral("0x0d0a"));
        QVERIFY(!page->advanced_button()->isEnabled());
        QVERIFY(page->ethernet_spin() == nullptr);
        QVERIFY(page->link_group()->button(1)->isChecked());
        QVERIFY(page->server_page() && page->server_page()->isVisible() == page->isVisible());
        // Link mode 1 selects the server page, which shows the port's local port. This template
        // has no Ethernet spin box.
        QCOMPARE(page->server_page()->local_port_edit()->text(), QStringLiteral("4001"));

        // RS485 takes hardware flow control away, and None is chosen instead.
        QVERIFY(page->flow_group()->button(3)->isChecked());
        QTest::mouseClick(page->type_group()->button(2), Qt::LeftButton);
        QVERIFY(!page->flow_group()->button(3)->isEnabled());
        QCOMPARE(page->flow_group()->value(), std::optional<std::uint32_t>(1));
        // The characters edit keeps "0x" and hex digits; the alias six characters.
        QLineEdit* chars = page->delimiter(0).characters_edit;
        chars->clear();
        QTest::keyClicks(chars, QStringLiteral("0d"));
        QCOMPARE(chars->text(), QStringLiteral("0x"));
        chars->clear();
        QTest::keyClicks(chars, QStringLiteral("0x0g"));
        QCOMPARE(chars->text(), QStringLiteral("0x00"));
        QCOMPARE(chars->selectedText(), QStringLiteral("0x00")); // a changed text is selected
        page->alias_edit()->clear();
        QTest::keyClicks(page->alias_edit(), QStringLiteral("abcdefgh"));
        // The alias is cut to its first six characters as they are typed.
        QCOMPARE(page->alias_edit()->text(), QStringLiteral("abcdef"));
        // The timer edit is brought into range when it is left.
        QTest::mouseClick(page->delimiter(0).timer, Qt::LeftButton);
        // Choosing the timer delimiter unticks the characters one.
        QVERIFY(!page->delimiter(0).characters->isChecked());
        QLineEdit* timer = page->delimiter(0).timer_edit;
        timer->setText(QStringLiteral("40000"));
        // setText does not emit editingFinished, so the signal is sent by hand; 40000 is then
        // brought down to the 30000 ceiling.
        Q_EMIT timer->editingFinished();
        QCOMPARE(timer->text(), QStringLiteral("30000"));

        // Typing COM2's local port into COM1 names COM2 and appends a 1.
        QLineEdit* local = page->server_page()->local_port_edit();
        local->clear();
        QTest::keyClicks(local, QStringLiteral("4002"));
        QCOMPARE(local->text(), QStringLiteral("40021"));
        QCOMPARE(f.op.texts().back(), std::string("The local port has been set to COM2!"));

        // TCP client with a destination refused: OK names it, the sheet stays open on that page.
        sheet.show();
        // Another tab is current when OK refuses the client destination with a first octet of 0;
        // the sheet goes back to the page that failed.
        sheet.tabs()->setCurrentIndex(1);
        QTest::mouseClick(page->link_group()->button(2), Qt::LeftButton);
        QVERIFY(page->client_page());
        page->client_page()->destination_edit()->setText(QStringLiteral("0.1.2.3"));
        page->client_page()->port_edit()->setText(QStringLiteral("5000"));
        sheet.accept();
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(sheet.tabs()->currentIndex(), 0);
        QCOMPARE(f.op.texts().back(), std::string(link_text::first_octet));
        page->client_page()->destination_edit()->setText(QStringLiteral("198.18.0.1"));
        sheet.accept();
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        // The accepted values are read from the sheet's copy for port 1. RS485 and no flow control
        // come back, the data bits keep 5 because no choice was made, the timer delimiter carries
        // its clamped value, and the alias is cut to six characters.
        const PortSettings& taken = *f.sheet->page(0).current;
        QCOMPARE(int(taken.type), 2);
        QCOMPARE(int(taken.flow_control), 1);
        QCOMPARE(int(taken.data_bits), 5); // nothing chosen: the value stays
        QCOMPARE(int(taken.sn_delim_kind), 1);
        QCOMPARE(int(taken.sn_delim_value), 30000);
        QCOMPARE(bounded_text(taken.alias, sizeof taken.alias), std::string("abcdef"));
        QCOMPARE(int(taken.link_mode), 2);
        QCOMPARE(taken.link_ip, *parse_ipv4("198.18.0.1"));
    }

    void com_port_lu_page_applies_to_all_ports() {
        SheetFixture f(PageTemplate::large, 3);
        for (int p = 1; p <= 3; ++p) {
            PortSettings s = sample_port(0);
            s.ext_len = 11;
            set_ext_u16(s, 0, static_cast<std::uint16_t>(5000 + p));
            set_ext_u32(s, 7, 1);
            s.data_bits = 9;
            f.ports[p] = s;
        }
        f.ports[3].new_delimiter = 1;
        ComPortSheet& sheet = *f.dialog;
        ComPortPage* page = sheet.page(0);
        page->activate();
        // On this template, data-bit value 9 is the button labelled "5 bits", and one baud choice
        // is hidden.
        QCOMPARE(page->data_group()->value(), std::optional<std::uint32_t>(9)); // "5 bits"
        QCOMPARE(page->data_group()->button(9)->text(), QStringLiteral("5 bits"));
        QVERIFY(page->baud_group()->button(576000)->isHidden());
        QVERIFY(page->delimiter(0).timer->isChecked());
        // The timer delimiter and its value 20 come from sample_port.
        QCOMPARE(page->delimiter(0).timer_edit->text(), QStringLiteral("20"));
        QVERIFY(!page->delimiter(1).enable->isChecked());
        QVERIFY(!page->delimiter(1).timer_edit->isEnabled());
        // The second delimiter's timer edit stays disabled until its enable box is ticked.
        QTest::mouseClick(page->delimiter(1).enable, Qt::LeftButton);
        QVERIFY(page->delimiter(1).timer_edit->isEnabled());
        QVERIFY(page->apply_link_button()->isEnabled() && page->apply_serial_button()->isEnabled());
        QVERIFY(page->server_page()->limit_combo());
        page->server_page()->local_port_edit()->setText(QStringLiteral("4001"));
        // Applying the link settings gives each later port the next local port: 4001 on the first
        // page becomes 4002 and 4003 on the others, replacing what was read.
        QTest::mouseClick(page->apply_link_button(), Qt::LeftButton);
        for (int i = 1; i < 3; ++i)
            QCOMPARE(int(ext_local_port(*f.sheet->page(i).current)), 4001 + i);
        // A page shown afterwards shows what it was given.
        sheet.page(1)->activate();
        QCOMPARE(sheet.page(1)->server_page()->local_port_edit()->text(), QStringLiteral("4002"));
        // New-style delimiters: the old controls are off, the advanced dialog on.
        sheet.page(2)->activate();
        // Port 3 was read with the new-style delimiter flag, so the old delimiter controls are off
        // and the advanced button is on.
        QVERIFY(sheet.page(2)->advanced_button()->isEnabled());
        QVERIFY(!sheet.page(2)->delimiter(0).enable->isEnabled());

        // UDP on the Lu page: the group list, and group 1 that cannot be switched off.
        QTest::mouseClick(page->link_group()->button(3), Qt::LeftButton);
        UdpTarvikPage* udp = page->udp_tarvik_page();
        QVERIFY(udp);
        // The group list has as many entries as the fixture's four UDP groups.
        QCOMPARE(udp->group_combo()->count(), 4);
        udp->enable_check()->setChecked(true); // as a read group 1 would be
        // With group 1 ticked, a click cannot untick it: the box stays ticked and a message names
        // the rule.
        QTest::mouseClick(udp->enable_check(), Qt::LeftButton);
        QVERIFY(udp->enable_check()->isChecked());
        QCOMPARE(f.op.texts().back(), std::string(link_text::first_group));
    }

    void com_port_zema_page_and_option_dialog() {
        SheetFixture f(PageTemplate::medium, 1);
        f.ports[1] = sample_port(4001);
        f.ports[1].lan_port = 2;
        ComPortPage* page = f.dialog->page(0);
        page->activate();
        // This template shows the port's LAN number in a spin box and reaches link options through
        // a dialog instead of an embedded server page.
        QCOMPARE(page->ethernet_spin()->value(), 2);
        QVERIFY(page->option_button() && page->option_button()->isEnabled());
        QVERIFY(page->server_page() == nullptr);
        QVERIFY(page->keep_group()->button(1)->isChecked());
        // This template has no 5-bits choice.
        QVERIFY(!page->data_group()->button(9)); // no 5 bits here
        // The option dialog takes its page into the copy only when it passes.
        PortSettings& copy = f.sheet->page(0).copies[0];
        LinkModeDialog dialog(1, copy, f.op);
        // Link mode 1 gives the dialog a TCP server page, started from the copy's local port.
        auto* server = qobject_cast<TcpServerPage*>(dialog.page());
        QVERIFY(server);
        QCOMPARE(server->local_port_edit()->text(), QStringLiteral("4001"));
        server->local_port_edit()->setText(QStringLiteral("70000"));
        dialog.accept();
        // A refused OK leaves the copy untouched: a port of 70000 is refused and the copy still
        // holds 4001.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(f.op.texts().back(), std::string(link_text::port_from_1));
        QCOMPARE(int(copy.link_port), 4001);
        server->local_port_edit()->setText(QStringLiteral("4100"));
        server->filter_check()->setChecked(true);
        server->filter_edit()->setText(QStringLiteral("224.1.1.1"));
        dialog.accept();
        // The filter address is checked too; a first octet of 224 is refused.
        QCOMPARE(f.op.texts().back(), std::string(link_text::first_octet));
        server->filter_edit()->setText(QStringLiteral("198.18.0.5"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(int(copy.link_port), 4100);
        // Only an accepted OK writes the page into the copy: the new port and the filter flag.
        QCOMPARE(int(copy.filter_ip), 1);
        // Two LAN ports: both ranges checked.
        PortSettings two;
        UdpTwoLanDialog lan(two, f.op);
        lan.from_edit(0)->setText(QStringLiteral("198.18.1.1"));
        lan.to_edit(0)->setText(QStringLiteral("198.18.2.9"));
        lan.port_edit(0)->setText(QStringLiteral("5000"));
        // Both ends of the first range must share a prefix, and ends that differ in the third
        // octet are refused. Once the first range passes, the second range is checked as well
        // before OK accepts.
        lan.accept();
        QCOMPARE(f.op.texts().back(), std::string(link_text::same_prefix));
        lan.to_edit(0)->setText(QStringLiteral("198.18.1.9"));
        lan.from_edit(1)->setText(QStringLiteral("198.18.2.1"));
        lan.to_edit(1)->setText(QStringLiteral("198.18.2.9"));
        lan.port_edit(1)->setText(QStringLiteral("5001"));
        lan.accept();
        QCOMPARE(lan.result(), int(QDialog::Accepted));
        QCOMPARE(int(ext_u16(two, 0)), 2);
    }

    void advanced_delimiter_dialog_rules() {
        testing::ScriptedOperator op;
        PortSettings s;
        s.new_delimiter = 1;
        s.sn_flags = 0x3;
        s.sn_timer = 0x8000 | 50;
        s.sn_len = 1;
        s.sn_char1 = 0x0D;
        AdvancedDelimiterDialog dialog(s, op);
        const auto& sn = dialog.serial_to_network();
        // The stored timer value 0x8000 | 50 shows as timer and automatic both ticked, with 50 in
        // a disabled edit. One stored character shows as "0x0d".
        QVERIFY(sn.timer->isChecked() && sn.automatic->isChecked() && !sn.timer_edit->isEnabled());
        QCOMPARE(sn.timer_edit->text(), QStringLiteral("50"));
        QCOMPARE(sn.characters_edit->text(), QStringLiteral("0x0d"));
        QVERIFY(!sn.max_edit->isEnabled());
        QVERIFY(!dialog.network_to_serial().timer_edit->isEnabled());
        // Manual enables the timer edit and unticks automatic.
        QTest::mouseClick(sn.manual, Qt::LeftButton);
        QVERIFY(sn.timer_edit->isEnabled() && !sn.automatic->isChecked());
        QTest::mouseClick(dialog.network_to_serial().timer, Qt::LeftButton);
        dialog.network_to_serial().timer_edit->setText(QStringLiteral("40000"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(op.texts().back(), std::string("Enter an integer between 0 and 30000."));
        // 40000 is refused, with a message naming the range 0 to 30000, and nothing is written to
        // the settings, not even the part that passed.
        QCOMPARE(int(dialog.settings().ns_flags), 0); // nothing taken
        dialog.network_to_serial().timer_edit->setText(QStringLiteral("100"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // On acceptance, the serial-to-network flags come back as 0x83 and the network-to-serial
        // flags as 0x81; both timers are stored as the plain values 50 and 100.
        QCOMPARE(int(dialog.settings().sn_flags), 0x83);
        QCOMPARE(int(dialog.settings().sn_timer), 50);
        QCOMPARE(int(dialog.settings().ns_flags), 0x81);
        QCOMPARE(int(dialog.settings().ns_timer), 100);
    }

    void erase_dialogs() {
        EraseConfirmDialog confirm;
        QCOMPARE(confirm.windowTitle(), QStringLiteral("Erase Confirming"));
        confirm.show();
        // Continue accepts and Quit rejects; the dialog is shown again before the second click.
        QTest::mouseClick(confirm.continue_button(), Qt::LeftButton);
        QCOMPARE(confirm.result(), int(QDialog::Accepted));
        confirm.show();
        QTest::mouseClick(confirm.quit_button(), Qt::LeftButton);
        QCOMPARE(confirm.result(), int(QDialog::Rejected));

        ErasingFlashDialog flash(nullptr, 1000000); // steps by hand
        flash.show();
        QVERIFY(!flash.ok_button()->isEnabled());
        for (int i = 0; i < 50; ++i) flash.advance();
        // The bar shows its percentage as text.
        QCOMPARE(flash.bar()->value(), 50);
        QCOMPARE(flash.bar()->text(), QStringLiteral("50%"));
        // Before the last step, neither Esc nor close() closes the dialog.
        QTest::keyClick(&flash, Qt::Key_Escape);
        flash.close();
        QVERIFY(flash.isVisible()); // not before it has run through
        for (int i = 50; i < kEraseSteps; ++i) flash.advance();
        QVERIFY(flash.finished());
        QCOMPARE(flash.bar()->value(), 100);
        QVERIFY(flash.ok_button()->isEnabled());
        // Advancing past the end keeps the step at kEraseSteps, and OK then accepts and hides the
        // dialog.
        flash.advance();
        QCOMPARE(flash.step(), kEraseSteps);
        QTest::mouseClick(flash.ok_button(), Qt::LeftButton);
        QVERIFY(!flash.isVisible());
        QCOMPARE(flash.result(), int(QDialog::Accepted));
    }

    void device_commands_from_the_menus() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        DeviceListView* list = frame.device_list();
        DiscoveryService& discovery = document.discovery();
        std::vector<ManagementPacket> sent;
        // Every request is expected to go to the limited broadcast address and is recorded here
        // instead of being sent.
        discovery.set_send_hook([&](const ManagementPacket& p, Ipv4 to) {
            QCOMPARE(to, kLimitedBroadcast);
            sent.push_back(p);
        });
        int probes = 0;
        // The probe reports the new address as silent and counts its calls; the network command
        // probes once.
        frame.runner().set_address_probe([&](Ipv4, const std::atomic<bool>&) {
            ++probes;
            return EchoResult::silent;
        });
        for (const auto& p : {reply("NS-2104", "198.18.1.10", 1), reply("NS-1101", "198.18.1.11", 2)})
            discovery.handle_datagram(p.data(), kPacketSize);
        const CommandId commands[] = {CommandId::network, CommandId::locate, CommandId::reboot, CommandId::erase};
        for (const CommandId c : commands) QVERIFY2(!frame.action(c)->isEnabled(), qPrintable(frame.action(c)->text()));
        list->setCurrentIndex(list->model()->index(1, 0));
        list->selectRow(1);
        for (const CommandId c : commands) QVERIFY2(frame.action(c)->isEnabled(), qPrintable(frame.action(c)->text()));
        QCOMPARE(frame.action(CommandId::network)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));

        // Locate: on with its marker and one request, then off.
        DeviceListModel& model = list->list_model();
        // The first trigger sends one locate request and adds the "<" marker. The second sends
        // nothing and removes the marker.
        frame.action(CommandId::locate)->trigger();
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(int(sent[0].op()), int(OP_LOCATE));
        QCOMPARE(model.caution(1), QStringLiteral("< "));
        frame.action(CommandId::locate)->trigger();
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(model.caution(1), QString());

        // Network settings: the dialog, Authorize, the probe, the request, the notice.
        op.network.answers.push_back({"198.18.1.21", "255.255.0.0", "0.0.0.0", false, "renamed", ""});
        // Answers are queued in the order the command asks: first the network form, then the
        // login.
        op.login.answers.push_back({"admin", "pw", false});
        frame.action(CommandId::network)->trigger();
        QCOMPARE(probes, 1);
        QCOMPARE(sent.size(), std::size_t(2));
        QCOMPARE(int(sent[1].op()), int(OP_NETWORK_SET));
        QCOMPARE(op.texts().back(), std::string(udp_text::restart_notice));
        // After the command, receiving is no longer paused and searching is enabled again.
        QVERIFY(!discovery.pipeline().receiving_paused());
        QVERIFY(discovery.search_enabled());

        // Reboot of both selected devices.
        list->selectAll();
        // setCurrentIndex with extended selection replaces the selection with the current row, so
        // row 1 is selected again explicitly afterwards. One login answer is queued, and the
        // prompt reports two selected devices, giving two reboot requests.
        list->setCurrentIndex(list->model()->index(0, 0));
        list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        op.login.answers.push_back({"admin", "pw", true});
        frame.action(CommandId::reboot)->trigger();
        QCOMPARE(op.login.prompts.back().selected_count, 2);
        QCOMPARE(sent.size(), std::size_t(4));
        QCOMPARE(int(sent[2].op()), int(OP_REBOOT));
        QCOMPARE(int(sent[3].op()), int(OP_REBOOT));

        // Erase: the warning, "Erase Confirming", Authorize, the request, "Erasing Flash".
        op.answers.push_back(true);
        // The three answers cover, in order, the warning question, the erase confirmation and the
        // login; the erasing-flash dialog is shown once.
        op.erase_confirm.answers.push_back(true);
        op.login.answers.push_back({"admin", "pw", false});
        frame.action(CommandId::erase)->trigger();
        QCOMPARE(sent.size(), std::size_t(5));
        QCOMPARE(int(sent[4].op()), int(OP_ERASE));
        QCOMPARE(op.erasing_flash_shown(), 1);
        QVERIFY(discovery.search_enabled());
    }

    // The launchers: enabled with a focused and selected device; each starts its program from an
    // argument vector (recorded here); "Ping..." is offered by the list's menu only.
    void launchers_enable_rules_and_argument_vectors() {
        struct Recording : Launcher {
            std::vector<std::vector<std::string>> started;
            std::vector<std::string> opened;
            // start records the argument vector and reports 0. open_url records the URL and
            // reports success.
            int start(const std::vector<std::string>& argv) override {
                started.push_back(argv);
                return 0;
            }
            bool open_url(const std::string& url) override {
                opened.push_back(url);
                return true;
            }
            LaunchEnvironment environment() override {
                LaunchEnvironment env;
                // No environment variable is set, and only two program names can be found.
                env.getenv = [](const char*) { return std::nullopt; };
                env.find_program = [](const std::string& name) -> std::optional<std::string> {
                    if (name == "telnet" || name == "x-terminal-emulator") return "/usr/bin/" + name;
                    return std::nullopt;
                };
                return env;
            }
            std::string self_program() override { return "/opt/nw/nodeweave-utility"; }
        } launcher;
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        frame.runner().set_launcher(&launcher);
        std::vector<Ipv4> probed;
        frame.runner().set_web_probe([&](Ipv4 ip, const ChannelTimings&) {
            probed.push_back(ip);
            return false;
        });
        DeviceListView* list = frame.device_list();
        for (const auto& p : {reply("NS-2104", "198.18.1.10", 1), reply("NS-1101", "198.18.1.11", 2)})
            document.discovery().handle_datagram(p.data(), kPacketSize);
        // As if found by a unicast search: the reachability gate lets the device pass as it is.
        document.criteria().search_type = SearchType::ip;
        // All three commands are off until a device is both current and selected, and clearing the
        // selection turns them off again.
        const CommandId commands[] = {CommandId::config_by_browser, CommandId::config_by_telnet, CommandId::ping};
        for (const CommandId c : commands) QVERIFY2(!frame.action(c)->isEnabled(), qPrintable(frame.action(c)->text()));
        list->setCurrentIndex(list->model()->index(1, 0));
        list->selectRow(1);
        for (const CommandId c : commands) QVERIFY2(frame.action(c)->isEnabled(), qPrintable(frame.action(c)->text()));

        // Browser and Telnet are in the menu and on the toolbar; ping is not.
        const auto offered = [&](QAction* a) {
            // In any top-level menu counts as offered; the toolbar is found by its object name.
            bool in_menu = false;
            for (QAction* top : frame.menuBar()->actions())
                if (top->menu() && top->menu()->actions().contains(a)) in_menu = true;
            return std::pair{in_menu, frame.findChild<QToolBar*>(QStringLiteral("toolbar"))->actions().contains(a)};
        };
        QCOMPARE(offered(frame.action(CommandId::config_by_browser)), std::pair(true, true));
        QCOMPARE(offered(frame.action(CommandId::config_by_telnet)), std::pair(true, true));
        QCOMPARE(offered(frame.action(CommandId::ping)), std::pair(false, false));

        const std::string ip = format_ipv4(list->selection().first->ip);
        frame.action(CommandId::config_by_browser)->trigger();
        QCOMPARE(probed.size(), std::size_t(1));
        QCOMPARE(op.shown.back().format, std::string(launch_text::no_web));
        QCOMPARE(launcher.opened, std::vector<std::string>{"http://" + ip});
        frame.action(CommandId::config_by_telnet)->trigger();
        frame.action(CommandId::ping)->trigger();
        // Telnet runs inside the found terminal emulator. Ping runs the program itself in the same
        // terminal with its ping-console option.
        const std::vector<std::vector<std::string>> expected = {
            {"/usr/bin/x-terminal-emulator", "-e", "telnet", ip},
            {"/usr/bin/x-terminal-emulator", "-e", "/opt/nw/nodeweave-utility", "--ping-console", ip}};
        QCOMPARE(launcher.started, expected);

        list->clearSelection();
        for (const CommandId c : commands) QVERIFY2(!frame.action(c)->isEnabled(), qPrintable(frame.action(c)->text()));
    }

    // Linkora: enabled with a focused and selected device; two stations get their ad hoc datagrams;
    // the operation-area dialog lists the four domains and starts at the stored one.
    void linkora_from_the_menu_and_the_area_dialog() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        DeviceListView* list = frame.device_list();
        DiscoveryService& discovery = document.discovery();
        std::vector<ManagementPacket> sent;
        discovery.set_send_hook([&](const ManagementPacket& p, Ipv4) { sent.push_back(p); });
        for (std::uint8_t i : {1, 2}) {
            ManagementPacket p = reply("NS-1101", i == 1 ? "198.18.1.31" : "198.18.1.32", i);
            // Six bytes are copied, which includes the string's terminating zero.
            std::memcpy(&p.bytes[pkt::ap_info], "^-^SW", 6);
            discovery.handle_datagram(p.data(), kPacketSize);
        }
        QVERIFY(!frame.action(CommandId::linkora)->isEnabled());
        list->setCurrentIndex(list->model()->index(0, 0));
        list->selectAll();
        QVERIFY(frame.action(CommandId::linkora)->isEnabled());
        QVERIFY(frame.action(CommandId::linkora_un)->isEnabled());
        op.login.answers.push_back({"admin", "pw", false});
        // One login answer is queued for each of the two stations; each station gets one pairing
        // request.
        op.login.answers.push_back({"admin", "pw", false});
        frame.action(CommandId::linkora)->trigger();
        QCOMPARE(sent.size(), std::size_t(2));
        QCOMPARE(int(sent[0].op()), int(OP_PAIRING));
        QCOMPARE(int(sent[0].bytes[109]), 5);
        QCOMPARE(op.shown.back().format, std::string(linkora_text::ad_hoc_started));
        // Searching and receiving are back on after the command.
        QVERIFY(discovery.search_enabled());
        QVERIFY(!discovery.pipeline().receiving_paused());
        // Linkora-Un on a pair that is not linked.
        frame.action(CommandId::linkora_un)->trigger();
        // On a pair that is not linked, unlinking only shows a notice and sends nothing.
        QCOMPARE(op.shown.back().format, std::string(linkora_text::unlink_only));
        QCOMPARE(sent.size(), std::size_t(2));

        OperationAreaDialog dialog(2);
        QCOMPARE(dialog.combo()->count(), 4);
        QCOMPARE(dialog.combo()->itemText(3), QStringLiteral("CN (CCC)"));
        // The dialog starts at the stored area. A stored value past the four domains is clamped to
        // the last one, index 3.
        QCOMPARE(dialog.area(), 2);
        OperationAreaDialog clamped(9);
        QCOMPARE(clamped.area(), 3);
    }

    // An exchange on run_blocking's worker thread may tell the operator something (connect_retry
    // does): the message box must open on the window thread while the worker waits for it.
    void operator_calls_from_the_worker_thread() {
        QWidget parent;
        QtOperator op(&parent);
        int boxes = 0;
        QTimer closer;
        // Every 20 ms on the window thread, any modal message box is checked to live on the
        // application's main thread and is answered with its default button.
        QObject::connect(&closer, &QTimer::timeout, &parent, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QCOMPARE(box->thread(), QCoreApplication::instance()->thread());
                ++boxes;
                if (QAbstractButton* b = box->defaultButton()) b->click();
                else box->accept();
            }
        });
        closer.start(20);
        bool answered = false, finished = false;
        // Both calls come from the worker thread, so each box must be opened on the window thread
        // while the worker waits; ask_ok_cancel returns true when the default button answers it.
        op.run_blocking("Working...", [&](const std::atomic<bool>&) {
            op.message("The IP Address is invalid.", MessageKind::warning);
            answered = op.ask_ok_cancel("Enter an integer.");
            finished = true;
        });
        QVERIFY(finished);
        QVERIFY(answered);
        QCOMPARE(boxes, 2);
    }

    void status_bar_and_configuration_pane() {
        testing::ScriptedOperator op;
        Document document(store(), &op);
        MainFrame frame(document, &op, &op.forms);
        // The frame starts unsplit, with the virtual-COM pane hidden and broadcast search checked.
        QVERIFY(!frame.split());
        QVERIFY(frame.vcom_pane()->isHidden());
        QVERIFY(frame.action(CommandId::toggle_configuration));
        QVERIFY(!frame.action(CommandId::allocate_vcom)->isEnabled());
        QVERIFY(!frame.action(CommandId::network)->isEnabled()); // no device selected
        QVERIFY(frame.action(CommandId::broadcast_search)->isChecked());
        QCOMPARE(frame.action(CommandId::broadcast_search)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QCOMPARE(frame.tool_bar()->actions().size(), 13 + 6); // 13 buttons and 6 separators
        // Each toggle shows or hides the pane and changes the action's text to match.
        frame.toggle_configuration();
        QVERIFY(frame.split());
        QVERIFY(!frame.vcom_pane()->isHidden());
        QCOMPARE(frame.action(CommandId::toggle_configuration)->text(), QStringLiteral("Configuration &Hide"));
        frame.toggle_configuration();
        QVERIFY(frame.vcom_pane()->isHidden());
    }
};

QTEST_MAIN(GuiTests)
#include "gui_tests.moc"
