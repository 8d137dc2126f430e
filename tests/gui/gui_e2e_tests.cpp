// The desktop program in the private test network: it starts, finds the demo fleet and lists it.
#include "app/document.h"
#include "app/main_frame.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"
#include "view/device_list_view.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace nw;
using namespace nw::gui;

class GuiEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void finds_and_shows_the_demo_fleet() {
        // Skipped unless the environment variable is set, so machines without the test network
        // report a skip rather than a failure.
        if (qEnvironmentVariableIsEmpty("NODEWEAVE_TESTNET")) QSKIP("needs the private test network");
        QFile file(QStringLiteral(NODEWEAVE_SOURCE_DIR "/data/demo-fleet.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSet<QString> expected;
        // Each expected entry is a "mac/ip" key taken from the fleet file. The same key is rebuilt
        // from the list's cells below, so the two sets can be compared directly whatever order the
        // rows arrive in.
        for (const QJsonValue& d : QJsonDocument::fromJson(file.readAll()).object()[QStringLiteral("devices")].toArray()) {
            const QJsonObject o = d.toObject();
            // Devices whose fault settings mark them silent are left out, so the expected set
            // holds only the devices the list should end up showing.
            if (o[QStringLiteral("faults")].toObject()[QStringLiteral("silent")].toBool()) continue;
            expected.insert(o[QStringLiteral("mac")].toString() + QLatin1Char('/') + o[QStringLiteral("ip")].toString());
        }
        // Guards against an empty or unreadable fleet file: with nothing expected, an empty list
        // would pass every comparison below.
        QVERIFY(!expected.isEmpty());

        QTemporaryDir dir;
        testing::ScriptedOperator op;
        // The profile lives in a fresh temporary directory, so each run starts from empty settings
        // and leaves nothing behind.
        Document document(std::make_unique<ProfileStore>(std::filesystem::path(dir.path().toStdString()) / "p.ini"), &op);
        MainFrame frame(document, &op, &op.forms);
        bool first_event = false;
        QObject::connect(&frame, &MainFrame::first_worker_event, &frame, [&] { first_event = true; });
        frame.show(); // the first show starts discovery and its first search
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        DeviceListModel& model = frame.device_list()->list_model();
        // QTRY keeps processing events while it polls, so discovery replies can land. It waits up
        // to ten seconds for the row count to reach the expected size.
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), expected.size(), 10000);
        QVERIFY(first_event);
        QSet<QString> shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Only the first space-separated word of the IP cell is kept, so the key matches the
            // plain address taken from the fleet file.
            const QString ip = model.index(row, DeviceListModel::ColIp).data().toString().section(QLatin1Char(' '), 0, 0);
            shown.insert(model.index(row, DeviceListModel::ColMac).data().toString() + QLatin1Char('/') + ip);
        }
        QCOMPARE(shown, expected);
        QCOMPARE(frame.ready_label()->text(), QStringLiteral("Ready, Total %1 devices").arg(expected.size()));
        // No operator message may have been shown during start-up and the search.
        QVERIFY(op.shown.empty());
        frame.close();
    }
};

QTEST_MAIN(GuiEndToEnd)
#include "gui_e2e_tests.moc"
