// Every fixed text of the windows a user reaches is readable at the windows' own sizes:
// no label, button or check box is squeezed below its height or cut off by a widget
// around it, once each scroll area has been scrolled through. CTest runs it at the
// default font and again with QT_FONT_DPI=120, as on a laptop with scaling. A failing
// window leaves a screenshot in the test's artefacts directory.
#include "app/LaunchGuideView.h"
#include "app/SettingsWindowController.h"

#include "support/Fakes.h"
#include "support/PreferencesPageFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum class Window { hub, launchGuide };

QString describe(const QWidget *widget)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        text = button->text();
    return u"%1 \"%2\" (%3)"_s.arg(QString::fromLatin1(widget->metaObject()->className()), text,
                                   widget->objectName());
}

bool isText(const QWidget *widget)
{
    return qobject_cast<const QLabel *>(widget) || qobject_cast<const QPushButton *>(widget)
        || qobject_cast<const QCheckBox *>(widget);
}

// The height the widget needs at its present width, and for a text that does not wrap
// the width it needs too.
QString squeezed(const QWidget *widget)
{
    const QSize hint = widget->sizeHint();
    if (widget->hasHeightForWidth()) {
        const int needed = widget->heightForWidth(widget->width());
        if (widget->height() < needed)
            return u"%1 px high, needs %2 at %3 px wide"_s.arg(widget->height())
                .arg(needed)
                .arg(widget->width());
        return {};
    }
    if (widget->height() < hint.height())
        return u"%1 px high, needs %2"_s.arg(widget->height()).arg(hint.height());
    if (widget->width() < hint.width())
        return u"%1 px wide, needs %2"_s.arg(widget->width()).arg(hint.width());
    return {};
}

// Whether some widget between it and the window cuts a piece of it off.
bool wholeInsideAncestors(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        const QRect mapped(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
        if (!ancestor->rect().contains(mapped))
            return false;
        if (ancestor == window)
            break;
    }
    return true;
}

// Each scroll position a user can reach, a page step apart, the last one included.
QList<int> stops(const QScrollBar *bar)
{
    QList<int> positions;
    const int step = qMax(1, bar->pageStep() / 2);
    for (int value = bar->minimum(); value < bar->maximum(); value += step)
        positions.append(value);
    positions.append(bar->maximum());
    return positions;
}

} // namespace

Q_DECLARE_METATYPE(Window)

class TestLegibility : public QObject
{
    Q_OBJECT
private:
    // The managers and stores behind the settings pages.
    PreferencesPageFixture m_pages;
    FakePermissions m_permissions;
    DeepSeekTranslator m_deepSeek{m_pages.clock};
    SettingsStore &m_store = m_pages.settings;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;

    SettingsPageServices services()
    {
        return {m_pages.hotkeys,  m_pages.checker, m_pages.launchAtLogin, m_pages.settings,
                m_pages.keyStore, m_permissions,   m_pages.engine,        m_deepSeek};
    }

    // Looks at every text of the window at every scroll position; what was never seen
    // whole, or was ever squeezed, is a fault.
    QStringList faults(QWidget *window)
    {
        QStringList found;
        QSet<const QWidget *> seenWhole;
        const auto look = [&] {
            QCoreApplication::processEvents();
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                if (!isText(widget) || !widget->isVisibleTo(window))
                    continue;
                if (const QString problem = squeezed(widget); !problem.isEmpty()) {
                    const QString fault = describe(widget) + u": "_s + problem;
                    if (!found.contains(fault))
                        found.append(fault);
                }
                if (wholeInsideAncestors(widget, window))
                    seenWhole.insert(widget);
            }
        };
        look();
        for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
            if (!area->isVisibleTo(window))
                continue;
            for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
                const int start = bar->value();
                for (const int value : stops(bar)) {
                    bar->setValue(value);
                    look();
                }
                bar->setValue(start);
            }
        }
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (isText(widget) && widget->isVisibleTo(window) && !seenWhole.contains(widget))
                found.append(describe(widget) + u": cut off by a widget around it"_s);
        }
        return found;
    }

    void keepScreenshot(QWidget *window, const QString &name)
    {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(u"artefacts"_s);
        const QString dpi = qEnvironmentVariable("QT_FONT_DPI", u"default"_s);
        const QString path = dir.filePath(u"artefacts/legibility-%1-dpi-%2.png"_s.arg(name, dpi));
        window->grab().save(path);
        qWarning("screenshot of the failing window: %s", qPrintable(path));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_pages.hotkeys.registerSavedHotkey();
        m_settingsWindow = std::make_unique<SettingsWindowController>(services(), m_store);
        // The permission hints show while a permission is missing: the longest page.
        m_permissions.screenCapture = false;
        qInfo("font: %s, %g pt, logical dpi %g", qPrintable(QApplication::font().family()),
              QApplication::font().pointSizeF(), QApplication::primaryScreen()->logicalDotsPerInchY());
    }

    void everyTextReadable_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<SettingsHubTab>("tab");
        QTest::addColumn<QString>("provider");
        QTest::newRow("first-run setup") << Window::hub << SettingsHubTab::gettingStarted << u"apple"_s;
        QTest::newRow("preferences, local engine")
            << Window::hub << SettingsHubTab::preferences << u"apple"_s;
        QTest::newRow("preferences, DeepSeek") << Window::hub << SettingsHubTab::preferences << u"deepseek"_s;
        QTest::newRow("translation resources") << Window::hub << SettingsHubTab::resources << u"apple"_s;
        QTest::newRow("launch guide") << Window::launchGuide << SettingsHubTab::preferences << u"apple"_s;
    }
    void everyTextReadable()
    {
        QFETCH(Window, window);
        QFETCH(SettingsHubTab, tab);
        QFETCH(QString, provider);
        m_store.setString(SettingsKeys::translationProvider, provider);

        std::unique_ptr<LaunchGuideView> guide;
        QWidget *shown = nullptr;
        if (window == Window::launchGuide) {
            guide = std::make_unique<LaunchGuideView>(
                m_pages.hotkeys, m_pages.checker, ShellActions{[] {}, [](SettingsHubTab) {}, [] {}}, false);
            guide->show();
            shown = guide.get();
            // As wide as drawn, and as tall as its texts: the state rows are read without
            // scrolling.
            QCOMPARE(shown->width(), 520);
            QVERIFY(shown->height() >= 360);
            const auto *scroller = shown->findChild<QScrollArea *>();
            QVERIFY(scroller);
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QVERIFY2(!scroller->verticalScrollBar()->isVisible(), "the guide's texts need scrolling");
        } else {
            m_settingsWindow->show(tab);
            shown = m_settingsWindow->window();
            QCOMPARE(shown->size(), QSize(980, 660));
        }
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // The pages' first resource check has answered.
        QTRY_VERIFY(!m_pages.checker.isChecking());

        const QStringList found = faults(shown);
        if (!found.isEmpty())
            keepScreenshot(shown,
                           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u"\n"_s)));
    }
};

QTEST_MAIN(TestLegibility)
#include "tst_x11_legibility.moc"
