// One translation from trigger to overlay on a real X server: drag over three lines of
// English with real input, capture and recognise them, translate them with the local
// engine (a loopback stand-in answering fixed Chinese lines), and read the overlay back
// from the screen. Then a click flips to the source and Escape closes the overlay.
#include "support/Fakes.h"
#include "support/LocalEngineStub.h"
#include "support/ScreenReading.h"
#include "support/TestServices.h"

#include "overlays/CaptureOverlayController.h"
#include "overlays/TranslationResultPanelController.h"
#include "platform/Clock.h"
#include "platform/OllamaEngine.h"
#include "platform/TextRecognizer.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The window the user reads: three lines of plain English, black on white.
class SourceWindow : public QWidget
{
public:
    static inline const QStringList lines{u"Open the door"_s, u"Read this book"_s, u"Close the window"_s};

    SourceWindow()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(200, 200, 640, 300);
    }

    // The rectangle of the text lines, in this window's coordinates.
    QRect textArea() const { return QRect(30, 40, 560, 3 * lineHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(34);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(50, 40 + i * lineHeight, 540, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       lines[i]);
    }

private:
    static constexpr int lineHeight = 70;
};

const QMap<QString, QString> chinese{{u"Open the door"_s, u"请打开门"_s},
                                     {u"Read this book"_s, u"读这本书"_s},
                                     {u"Close the window"_s, u"关上窗户"_s}};

} // namespace

class tst_X11ResultEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalEngineStub> m_stub;
    QTemporaryDir m_scratch;

    void xdotool(const QStringList &arguments) { QVERIFY(xdotoolServing(arguments)); }
    QString readScreen(const QRect &area) { return ::readScreen(area, m_scratch.path()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("QUORVANE_CAPTURE_HELPER"));
        screenReader().startInBackground();
        m_stub = std::make_unique<LocalEngineStub>();
        m_stub->setModels({LocalTranslation::OllamaEngine::defaultModel()});
        m_stub->setChatReply([](const QString &text, const QString &) {
            // The recognised line may differ from what was drawn in spacing only.
            for (auto it = chinese.cbegin(); it != chinese.cend(); ++it) {
                if (withoutSpaces(text).compare(withoutSpaces(it.key()), Qt::CaseInsensitive) == 0)
                    return it.value();
            }
            return u"未知"_s;
        });
        // The engine reads the address when it is made, which is below.
        qputenv("OLLAMA_HOST", m_stub->hostSetting());
        QVERIFY(m_scratch.isValid());
    }

    void dragTranslateFlipAndClose()
    {
        SourceWindow source;
        source.show();
        QVERIFY(QTest::qWaitForWindowExposed(&source));

        TestServices fakes;
        fakes.settings().setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        FakeAlertPresenter &alerts = fakes.alerts;
        FakePinnedResults &pinned = fakes.pinned;
        RealPlatform real;
        // Its models load while the selection is made, once the screen reader's have:
        // engines starting together would share Tesseract's global settings.
        screenReader().waitForStart();
        real.recognizer.startInBackground();
        CaptureOverlayController selection(real.screens, fakes.settings(), real.display);
        AppWorkflow::Services services = fakes.services();
        real.applyTo(services);
        services.overlayController = &selection;
        WorkflowWithResultOverlay served(services);
        AppWorkflow &workflow = served.workflow;
        TranslationResultPanelController &results = served.resultOverlay;

        workflow.handleHotkeyTrigger();
        QTRY_VERIFY(selection.isOpen());
        // Mapped, so the drag lands on it.
        QVERIFY(QTest::qWaitForWindowExposed(selection.panel()));

        const QRect area = source.textArea().translated(source.geometry().topLeft());
        const QPoint from = area.topLeft() - QPoint(6, 6);
        const QPoint to = area.bottomRight() + QPoint(6, 6);
        xdotool({u"mousemove"_s, QString::number(from.x()), QString::number(from.y()), u"mousedown"_s, u"1"_s,
                 u"mousemove"_s, QString::number(from.x() + 40), QString::number(from.y() + 20),
                 u"mousemove"_s, QString::number(to.x()), QString::number(to.y()), u"mouseup"_s, u"1"_s});

        // Recognised, translated line by line by the local engine, laid over the lines.
        QTRY_VERIFY_WITH_TIMEOUT(results.overlayPanel(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(workflow.translationStatus(), u"翻译完成"_s, 20000);
        QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.value(0).message));
        QCOMPARE(workflow.sourceSegments().size(), 3);
        QCOMPARE(workflow.translatedSegments().size(), 3);
        QCOMPARE(m_stub->requests(u"/api/chat"_s).size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(workflow.translatedSegments()[i].text, chinese.value(SourceWindow::lines[i]));
            QCOMPARE(workflow.translatedSegments()[i].rect, workflow.sourceSegments()[i].rect);
        }
        TranslationOverlayView *view = results.overlayView();
        QVERIFY(view);
        QVERIFY(view->usesPositionedLayout());

        // The screen shows the three Chinese lines, top to bottom, where the English was.
        QTest::qWait(100);
        const QString shown = withoutSpaces(readScreen(area.adjusted(-10, -10, 10, 10)));
        int at = -1;
        for (const QString &line : SourceWindow::lines) {
            const int found = shown.indexOf(chinese.value(line));
            QVERIFY2(found > at, qPrintable(u"screen reads: "_s + shown));
            at = found;
        }

        // A click on the card flips to the recognised text.
        QTRY_VERIFY(view->allowsToggle());
        const QPoint card = area.center();
        xdotool({u"mousemove"_s, QString::number(card.x()), QString::number(card.y()), u"click"_s, u"1"_s});
        QTRY_VERIFY(!view->showsTranslation());
        QTest::qWait(100);
        const QString flipped = readScreen(area.adjusted(-10, -10, 10, 10));
        QVERIFY2(flipped.contains(u"door"_s) && flipped.contains(u"book"_s),
                 qPrintable(u"screen reads: "_s + flipped));

        // Escape closes the overlay; the source window is seen again as it is.
        xdotool({u"key"_s, u"Escape"_s});
        QTRY_VERIFY(!results.overlayPanel());
        QVERIFY(!selection.isOpen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pinned.snapshots.isEmpty());
    }
};

QTEST_MAIN(tst_X11ResultEndToEnd)
#include "tst_x11_result_end_to_end.moc"
