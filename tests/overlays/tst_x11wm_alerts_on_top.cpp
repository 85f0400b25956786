// The alerts under a window manager, over what the program shows at the moment they open:
// the result overlay (the road's DeepSeek call rejected), a pinned card (the road refused by
// the local service) and the selection overlay. Watched from a connection of the test's
// own: which window the X server shows at the alert's button, which window has the keyboard
// focus, and whether one real click on "知道了" ends the alert and leaves the rest open.
#include "support/DeepSeekStub.h"
#include "support/PendingTask.h"
#include "support/ScreenReading.h"
#include "support/ServerView.h"
#include "support/TestServices.h"

#include "overlays/CaptureOverlayController.h"
#include "overlays/FloatingPanel.h"
#include "overlays/MessageBoxAlertPresenter.h"
#include "overlays/PinnedResultPanelController.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/DisplayServer.h"
#include "platform/ScreenGeometry.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Waits for the application's alert while the road runs (its timer fires inside the
// alert's own event loop too), notes what the server shows of it, then clicks its button
// the way a user does. An alert the click does not end is closed after a while, so a
// failing test ends instead of hanging.
class AlertWatch : public QObject
{
public:
    struct Seen {
        QString title;
        bool inFront = false; // the user sees the alert at its button
        bool focused = false; // the keyboard goes to the alert
        bool endedByClick = false;
    };

    AlertWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, &AlertWatch::look);
        m_timer.start(50);
    }

    std::optional<Seen> seen;

private:
    static QMessageBox *openAlert()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

    void look()
    {
        QMessageBox *box = openAlert();
        if (m_clicked) {
            if (!box) {
                seen->endedByClick = true;
                m_timer.stop();
            } else if (m_clicked->hasExpired(5000)) {
                box->done(0);
                m_timer.stop();
            }
            return;
        }
        if (!box)
            return;
        if (!m_since.isValid())
            m_since.start();
        QPushButton *button = nullptr;
        for (QPushButton *candidate : box->findChildren<QPushButton *>()) {
            if (candidate->text() == u"知道了")
                button = candidate;
        }
        if (!button)
            return;
        const QPoint at = button->mapToGlobal(button->rect().center());
        const xcb_window_t alert = m_server.topLevelOf(box->winId());
        Seen now{box->text(), m_server.shownAt(at) == alert,
                 m_server.topLevelOf(m_server.inputFocus()) == alert, false};
        // The window manager takes a moment to stack and focus a new window.
        if (!(now.inFront && now.focused) && !m_since.hasExpired(3000))
            return;
        seen = now;
        m_clicked.emplace();
        m_clicked->start();
        QProcess::startDetached(
            u"xdotool"_s,
            {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
    }

    ServerView m_server;
    QTimer m_timer;
    QElapsedTimer m_since;
    std::optional<QElapsedTimer> m_clicked;
};

enum class Beneath { resultOverlay, pinnedCard, selectionOverlay };

} // namespace

Q_DECLARE_METATYPE(Beneath)

class tst_X11WmAlertsOnTop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void alertOpensInFrontTakesTheKeyboardAndEndsWithOneClick_data()
    {
        QTest::addColumn<Beneath>("beneath");
        QTest::addColumn<QString>("title");
        QTest::newRow("result overlay, DeepSeek rejects the key")
            << Beneath::resultOverlay << u"DeepSeek 翻译失败"_s;
        QTest::newRow("pinned card, local service unavailable")
            << Beneath::pinnedCard << u"当前语言方向不可用"_s;
        QTest::newRow("selection overlay") << Beneath::selectionOverlay << u"当前离线"_s;
    }

    void alertOpensInFrontTakesTheKeyboardAndEndsWithOneClick()
    {
        QFETCH(Beneath, beneath);
        QFETCH(QString, title);

        DeepSeekStub deepSeek;
        TestServices fakes;
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        fakes.recognizer.observations = {
            FakeTextRecognizer::line(u"Open the door"_s, QRectF(0.05, 0.2, 0.9, 0.6))};
        MessageBoxAlertPresenter alerts;
        QtScreenProvider screens;
        X11DisplayServer display;
        QNetworkAccessManager network;
        DeepSeekTranslator translator(fakes.clock, &network, deepSeek.baseUrl());
        CaptureOverlayController selection(screens, fakes.settings(), display);
        PinnedResultPanelController cards(screens, display);
        AppWorkflow::Services services = fakes.services();
        services.alerts = &alerts;
        services.screens = &screens;
        services.display = &display;
        services.deepSeekTranslator = &translator;
        services.overlayController = &selection;
        services.pinnedResultController = &cards;
        WorkflowWithResultOverlay served(services);
        AppWorkflow &workflow = served.workflow;
        TranslationResultPanelController &results = served.resultOverlay;
        const QRectF selected(400, 380, 640, 140);

        AlertWatch watch;
        QPointer<QWidget> stays;
        switch (beneath) {
        case Beneath::resultOverlay: {
            // The overlay shows the recognised text while DeepSeek is asked; the answer
            // waits until it is on screen.
            fakes.settings().setString(SettingsKeys::translationProvider, u"deepseek"_s);
            fakes.keyStore.saveKey(u"sk-wrong"_s);
            deepSeek.enqueue(
                StubReply::error(401, u"Authentication Fails, Your api key is invalid"_s).held());
            PendingTask<void> road(workflow.processSelection(selected));
            QTRY_VERIFY_WITH_TIMEOUT(results.overlayPanel(), 10000);
            QVERIFY(QTest::qWaitForWindowExposed(results.overlayPanel()));
            QTRY_COMPARE_WITH_TIMEOUT(deepSeek.heldCount(), 1, 10000);
            QTest::qWait(200);
            stays = results.overlayPanel();
            deepSeek.releaseHeld();
            QVERIFY(road.wait(20000));
            break;
        }
        case Beneath::pinnedCard: {
            // A card pinned where the alert opens; the local service then refuses the next
            // selection before any overlay opens.
            PinnedTranslationSnapshot card;
            card.sourceText = u"Pinned results stay on screen"_s;
            card.translatedText = u"固定的结果留在屏幕上"_s;
            card.frame = QRectF(320, 150, 800, 600);
            cards.present(card);
            QCOMPARE(cards.panels().size(), 1);
            stays = cards.panels()[0].panel;
            QVERIFY(QTest::qWaitForWindowExposed(stays));
            QTest::qWait(200);
            fakes.engine.languageStatus = LocalTranslation::LanguageStatus::unsupported;
            PendingTask<void> road(workflow.processSelection(selected));
            QVERIFY(road.wait(20000));
            break;
        }
        case Beneath::selectionOverlay:
            // The alert is raised while the user is about to drag.
            workflow.handleHotkeyTrigger();
            QTRY_VERIFY(selection.isOpen());
            QVERIFY(QTest::qWaitForWindowExposed(selection.panel()));
            QTRY_VERIFY(selection.panel()->isActiveWindow());
            stays = selection.panel();
            alerts.showWarning(title, u"DeepSeek 需要联网调用。请先联网，或把翻译方式切回系统翻译。"_s,
                               u"text.viewfinder"_s, u"知道了"_s);
            break;
        }

        // The alert has ended by now, clicked or closed by the watch.
        QVERIFY(watch.seen);
        QCOMPARE(watch.seen->title, title);
        QVERIFY2(watch.seen->inFront, "the alert opened beneath another window");
        QVERIFY2(watch.seen->focused, "the alert did not get the keyboard focus");
        QTRY_VERIFY2(watch.seen->endedByClick, "a click on the button did not end the alert");
        // What was open behind the alert still is, and has the keyboard again (a card too,
        // though it never had it: no key goes to another program's window): Escape closes
        // an overlay.
        QVERIFY(stays && stays->isVisible());
        ServerView server;
        QTRY_COMPARE(server.topLevelOf(server.inputFocus()), server.topLevelOf(stays->winId()));
        if (beneath == Beneath::pinnedCard)
            return;
        QVERIFY(xdotoolServing({u"key"_s, u"Escape"_s}));
        if (beneath == Beneath::resultOverlay)
            QTRY_VERIFY(!results.overlayPanel());
        else
            QTRY_COMPARE(workflow.overlayStatus(), u"已取消框选"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(tst_X11WmAlertsOnTop)
#include "tst_x11wm_alerts_on_top.moc"
