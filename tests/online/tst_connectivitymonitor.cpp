// The reachability flag: what each report means and that every report notifies.

#include "online/ConnectivityMonitor.h"
#include "platform/SharedInstance.h"

#include <QSignalSpy>
#include <QTest>

using Reachability = QNetworkInformation::Reachability;

class TestConnectivityMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlineUntilTheFirstReport()
    {
        const ConnectivityMonitor monitor(ConnectivityMonitor::Source::manual);
        QVERIFY(monitor.isOnline());
    }

    void reports_data()
    {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<bool>("online");

        QTest::newRow("online") << Reachability::Online << true;
        QTest::newRow("site") << Reachability::Site << true;
        QTest::newRow("local only") << Reachability::Local << false;
        QTest::newRow("disconnected") << Reachability::Disconnected << false;
    }

    void reports()
    {
        QFETCH(Reachability, reachability);
        QFETCH(bool, online);

        // Start from the opposite state, so the report must move the flag.
        ConnectivityMonitor monitor(ConnectivityMonitor::Source::manual);
        monitor.applyReachability(online ? Reachability::Disconnected : Reachability::Online);
        QCOMPARE(monitor.isOnline(), !online);

        QSignalSpy changes(&monitor, &ConnectivityMonitor::isOnlineChanged);
        monitor.applyReachability(reachability);
        QCOMPARE(monitor.isOnline(), online);
        QCOMPARE(changes.size(), 1);
    }

    void unknownChangesNothing()
    {
        ConnectivityMonitor monitor(ConnectivityMonitor::Source::manual);
        monitor.applyReachability(Reachability::Disconnected);
        QSignalSpy changes(&monitor, &ConnectivityMonitor::isOnlineChanged);
        monitor.applyReachability(Reachability::Unknown);
        QVERIFY(!monitor.isOnline());
        QCOMPARE(changes.size(), 0);
    }

    void everyReportNotifies()
    {
        ConnectivityMonitor monitor(ConnectivityMonitor::Source::manual);
        QSignalSpy changes(&monitor, &ConnectivityMonitor::isOnlineChanged);
        monitor.applyReachability(Reachability::Local);
        monitor.applyReachability(Reachability::Local);
        QVERIFY(!monitor.isOnline());
        QCOMPARE(changes.size(), 2);
    }

    // The system monitor must come up with or without a reachability backend; before any
    // report is applied it reads online. Installed as the application does, it is the
    // shared one.
    void sharedInstance()
    {
        ConnectivityMonitor monitor(ConnectivityMonitor::Source::system);
        const SharedInstance<ConnectivityMonitor>::Installed installed(monitor);
        QCOMPARE(&ConnectivityMonitor::shared(), &monitor);
        QVERIFY(monitor.isOnline());
    }
};

QTEST_GUILESS_MAIN(TestConnectivityMonitor)
#include "tst_connectivitymonitor.moc"
