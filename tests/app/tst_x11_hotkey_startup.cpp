#include "app/QuorvaneApp.h"
#include "settings/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include "support/Fakes.h"
#include "support/X11TestClient.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// The running application: after start-up, Super+2 pressed while none of its windows has
// focus starts a selection.
class TestX11HotkeyStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void superTwoStartsASelection()
    {
        SettingsStore::shared().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        FakePermissions permissions;
        PermissionProvider::setShared(&permissions);
        FakeAlertPresenter alerts;
        AlertPresenter::setShared(&alerts);
        FakeSelectionOverlay selection;
        FakeResultOverlay result;
        FakePinnedResults pinned;
        AppWorkflow::Services services;
        services.overlayController = &selection;
        services.resultController = &result;
        services.pinnedResultController = &pinned;
        AppWorkflow workflow(services);
        AppWorkflow::setShared(&workflow);

        QuorvaneApp::startServices();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QVERIFY(xdotool({u"key"_s, u"super+2"_s}));
        QTRY_COMPARE(selection.presentCount, 1);
        QCOMPARE(workflow.overlayStatus(), u"请框选要翻译的区域"_s);
        QVERIFY(alerts.alerts.isEmpty());

        AppWorkflow::setShared(nullptr);
        AlertPresenter::setShared(nullptr);
        PermissionProvider::setShared(nullptr);
    }
};

QTEST_MAIN(TestX11HotkeyStartup)
#include "tst_x11_hotkey_startup.moc"
