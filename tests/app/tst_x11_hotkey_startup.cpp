#include "app/QuorvaneApp.h"
#include "overlays/CaptureOverlayController.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include "support/X11TestClient.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

// The running application: after start-up, Ctrl+Alt+2 pressed while none of its windows
// has focus starts a selection.
class TestX11HotkeyStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultShortcutStartsASelection()
    {
        // An earlier run finished the first-run setup.
        SettingsStore(SettingsStore::defaultFileName()).setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        QuorvaneApp::Services app;
        QCOMPARE(QApplication::focusWidget(), nullptr);
        QVERIFY(xdotool({u"key"_s, defaultShortcutKeys}));
        QTRY_VERIFY(app.selectionOverlay().isOpen());
        QCOMPARE(app.workflow().overlayStatus(), u"请框选要翻译的区域"_s);

        QVERIFY(xdotool({u"key"_s, u"Escape"_s}));
        QTRY_VERIFY(!app.selectionOverlay().isOpen());
    }
};

QTEST_MAIN(TestX11HotkeyStartup)
#include "tst_x11_hotkey_startup.moc"
