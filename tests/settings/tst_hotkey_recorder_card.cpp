/*
 * Drives HotkeyRecorderCard widgets against a real HotkeyManager and a FakeHotkeyRegistrar,
 * reading the card's state only through its named child widgets. CardView looks those children up
 * once per card, and verifyIdle and verifyRecording check the button states that mark each mode.
 * Key presses go straight to the card as QKeyEvents that carry a native scan code with the Qt key
 * and text. init removes the three stored hotkey keys, so every card starts from the default
 * shortcut.
 */
#include "services/HotkeyManager.h"
#include "settings/HotkeyRecorderCard.h"
#include "settings_store/SettingsStore.h"

#include "support/FakeHotkeyRegistrar.h"
#include "support/TemporarySettingsStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// findChild searches the whole card and returns null for a name it does not find. The tests
// dereference these pointers without checks, so the object names here must match the ones the card
// sets.
struct CardView {
    explicit CardView(HotkeyRecorderCard &card)
        : current(card.findChild<QLabel *>(u"currentShortcutLabel"_s))
        , record(card.findChild<QPushButton *>(u"recordButton"_s))
        , restore(card.findChild<QPushButton *>(u"restoreButton"_s))
        , cancel(card.findChild<QPushButton *>(u"cancelButton"_s))
        , report(card.findChild<QLabel *>(u"registrationLabel"_s))
        , hint(card.findChild<QLabel *>(u"hintLabel"_s))
    {
    }
    QLabel *current;
    QPushButton *record;
    QPushButton *restore;
    QPushButton *cancel;
    QLabel *report;
    QLabel *hint;
};

// The hint reads the same while idle and while recording, so both verify helpers compare against
// this one string.
const QString hintText = u"快捷键至少需要包含一个修饰键，例如 Super、Alt、Ctrl 或 Shift。"_s;

// Idle means record and restore are both enabled and cancel is hidden. Cancel stays in the layout
// even when hidden, which is why idleCard still finds it at index 2.
void verifyIdle(const CardView &view)
{
    QCOMPARE(view.record->text(), u"设置快捷键"_s);
    QVERIFY(view.record->isEnabled());
    QVERIFY(view.restore->isEnabled());
    QVERIFY(view.cancel->isHidden());
    QCOMPARE(view.hint->text(), hintText);
}

// While recording, restore is disabled and cancel is shown. Record stays enabled, so a second
// click on it must be harmless.
void verifyRecording(const CardView &view)
{
    QCOMPARE(view.record->text(), u"请按下新快捷键"_s);
    QVERIFY(view.record->isEnabled());
    QVERIFY(!view.restore->isEnabled());
    QVERIFY(!view.cancel->isHidden());
    QCOMPARE(view.cancel->text(), u"取消"_s);
    QCOMPARE(view.hint->text(), hintText);
}

// x11KeyCode fills the event's native scan code, and the native virtual key and native modifiers
// are zero. sendEvent delivers the event synchronously, so the card's reaction is visible as soon
// as this returns.
void press(QWidget *target, int key, Qt::KeyboardModifiers modifiers, quint32 x11KeyCode, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, x11KeyCode, 0, 0, text);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestHotkeyRecorderCard : public QObject
{
    Q_OBJECT
    TemporarySettingsStore m_settings;

private Q_SLOTS:
    void init()
    {
        m_settings.remove(SettingsKeys::hotkeyKeyCode);
        m_settings.remove(SettingsKeys::hotkeyModifiers);
        m_settings.remove(SettingsKeys::hotkeyDisplay);
    }

    // With no stored keys, the manager registers its default Ctrl+Alt+2 at construction and the
    // card shows it as registered.
    void idleCard()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        HotkeyRecorderCard card(manager);
        card.show();
        const CardView view(card);
        verifyIdle(view);
        QCOMPARE(view.current->text(), u"当前快捷键：Ctrl+Alt+2"_s);
        QCOMPARE(view.report->text(), u"已注册 Ctrl+Alt+2"_s);
        QCOMPARE(view.restore->text(), u"恢复默认快捷键"_s);
        // Two buttons in the row while idle, the order fixed: record, restore (, cancel).
        auto *row = qobject_cast<QHBoxLayout *>(card.layout()->itemAt(1)->layout());
        QVERIFY(row);
        QCOMPARE(row->indexOf(view.record), 0);
        QCOMPARE(row->indexOf(view.restore), 1);
        QCOMPARE(row->indexOf(view.cancel), 2);
    }

    void recordThenCancel()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        HotkeyRecorderCard card(manager);
        card.show();
        const CardView view(card);

        QTest::mouseClick(view.record, Qt::LeftButton);
        verifyRecording(view);
        QCOMPARE(view.report->text(), u"请按下新的快捷键"_s);
        QTest::mouseClick(view.record, Qt::LeftButton); // a second start changes nothing
        verifyRecording(view);
        QVERIFY(manager.isRecording());

        // A key with no modifier is rejected. Recording goes on and the report asks for a
        // modifier.
        press(&card, Qt::Key_A, Qt::NoModifier, 38, u"a"_s);
        verifyRecording(view);
        QCOMPARE(view.report->text(), u"快捷键至少要包含 Super / Alt / Ctrl / Shift"_s);

        QTest::mouseClick(view.cancel, Qt::LeftButton);
        verifyIdle(view);
        QCOMPARE(view.report->text(), u"已取消录制"_s);
        QCOMPARE(view.current->text(), u"当前快捷键：Ctrl+Alt+2"_s);
    }

    void recordedShortcutAndRestore()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        HotkeyRecorderCard card(manager);
        card.show();
        const CardView view(card);

        QTest::mouseClick(view.record, Qt::LeftButton);
        // The Meta modifier is named Super. A valid shortcut ends recording at once and is
        // registered.
        press(&card, Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier, 45, u"K"_s);
        verifyIdle(view);
        QCOMPARE(view.current->text(), u"当前快捷键：Super+Shift+K"_s);
        QCOMPARE(view.report->text(), u"已注册 Super+Shift+K"_s);

        QTest::mouseClick(view.restore, Qt::LeftButton);
        verifyIdle(view);
        QCOMPARE(view.current->text(), u"当前快捷键：Ctrl+Alt+2"_s);
        QCOMPARE(view.report->text(), u"已注册 Ctrl+Alt+2"_s);
    }

    // The card is never shown and recording starts on the manager, not the button. The current
    // label still takes the new shortcut even though the registrar refused it.
    void refusedRegistrationIsReported()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        HotkeyRecorderCard card(manager);
        const CardView view(card);
        registrar.refuse = true;
        manager.beginRecording();
        press(&card, Qt::Key_Space, Qt::AltModifier, 65, u" "_s);
        QCOMPARE(view.current->text(), u"当前快捷键：Alt+Space"_s);
        QCOMPARE(view.report->text(), u"Alt+Space 注册失败"_s);
    }

    // Both cards follow the one manager: recording started from one card shows in the other, and a
    // cancel on the second card returns the first to idle.
    void twoCardsShowOneManager()
    {
        FakeHotkeyRegistrar registrar;
        HotkeyManager manager(registrar, m_settings);
        HotkeyRecorderCard preferences(manager);
        HotkeyRecorderCard firstRun(manager);
        const CardView a(preferences);
        const CardView b(firstRun);
        QTest::mouseClick(a.record, Qt::LeftButton);
        verifyRecording(b);
        QCOMPARE(b.report->text(), u"请按下新的快捷键"_s);
        QTest::mouseClick(b.cancel, Qt::LeftButton);
        verifyIdle(a);
        QCOMPARE(a.report->text(), u"已取消录制"_s);
    }
};

QTEST_MAIN(TestHotkeyRecorderCard)
#include "tst_hotkey_recorder_card.moc"
