#pragma once

// Types a DeepSeek key into the real program's settings window as a user does: the
// preferences page scrolled by the wheel until the key field shows whole, a click on the
// field, the key typed. Where the field sits is learnt once from the same window built in
// the test's own process, with the same settings, fonts and size.

#include "support/Fakes.h"
#include "support/PreferencesPageFixture.h"
#include "support/X11TestClient.h"

#include "app/SettingsWindowController.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

class KeyFieldTyping
{
public:
    // Builds the window here and finds how the key field is reached; a failure is the
    // calling test's.
    void learn()
    {
        using namespace Qt::StringLiterals;
        PreferencesPageFixture pages;
        FakePermissions permissions;
        DeepSeekTranslator deepSeek(pages.clock);
        pages.hotkeys.registerSavedHotkey();
        pages.settings.setBoolean(SettingsKeys::hasCompletedFirstRun, true);
        pages.settings.setString(SettingsKeys::translationProvider, u"deepseek"_s);
        SettingsWindowController controller({pages.hotkeys, pages.checker, pages.launchAtLogin,
                                             pages.settings, pages.keyStore, permissions, pages.engine,
                                             deepSeek},
                                            pages.settings);
        controller.show(SettingsHubTab::preferences);
        QWidget *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *field = window->findChild<QLineEdit *>(u"apiKeyField"_s);
        QVERIFY(field);
        QScrollArea *area = nullptr;
        for (QWidget *w = field->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        m_wheelAt = area->viewport()->mapTo(window, area->viewport()->rect().center());
        const QString id = QString::number(window->winId());
        QVERIFY(turnWheel(id, m_wheelAt, 0));
        while (field->visibleRegion() != QRegion(field->rect()) && m_wheelTurns < 40) {
            const int before = area->verticalScrollBar()->value();
            QVERIFY(turnWheel(id, m_wheelAt, 1));
            QTRY_VERIFY(area->verticalScrollBar()->value() != before);
            ++m_wheelTurns;
        }
        QCOMPARE(field->visibleRegion(), QRegion(field->rect()));
        m_keyField = field->mapTo(window, field->rect().center());
        window->hide();
    }

    // Types `key` into the key field of the program's settings window `window` (an X window
    // id, open on the preferences page with DeepSeek chosen); false when xdotool failed.
    // Returns once the program has had time to read the keys, far short of the typing
    // pause after which it writes the key by itself.
    bool typeKey(const QString &window, const QString &key) const
    {
        using namespace Qt::StringLiterals;
        if (!turnWheel(window, m_wheelAt, 0))
            return false;
        for (int turn = 0; turn < m_wheelTurns; ++turn) {
            if (!turnWheel(window, m_wheelAt, 1))
                return false;
            // The program handles each turn before the next, as the window here did.
            QTest::qWait(100);
        }
        if (!xdotool({u"mousemove"_s, u"--window"_s, window, QString::number(m_keyField.x()),
                      QString::number(m_keyField.y()), u"click"_s, u"1"_s})
            || !xdotool({u"type"_s, u"--delay"_s, u"5"_s, key}))
            return false;
        QTest::qWait(300);
        return true;
    }

private:
    // Turns the wheel `turns` times at `at` in `window`, as a user's mouse does.
    static bool turnWheel(const QString &window, QPoint at, int turns)
    {
        using namespace Qt::StringLiterals;
        if (!xdotool(
                {u"mousemove"_s, u"--window"_s, window, QString::number(at.x()), QString::number(at.y())}))
            return false;
        return turns == 0 || xdotool({u"click"_s, u"--repeat"_s, QString::number(turns), u"5"_s});
    }

    // What brings the key field into reach: wheel turns over the page at a point, then a
    // click on the field.
    QPoint m_wheelAt;
    int m_wheelTurns = 0;
    QPoint m_keyField;
};
