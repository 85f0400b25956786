/*
 * Tests the SettingsBinding functions that tie a check box, a combo box, a radio-button group and
 * text controls to one key in a SettingsStore. Each test builds a fresh store with prepare, which
 * may write a stored text first and then attaches a spy to the store's changed signal, so writes()
 * counts only what happens after setup. Each test binds a control and checks what it shows and
 * that binding wrote nothing. It then drives one user action through QTest and expects exactly one
 * write. Last, it writes and removes the key on the store directly and checks that the control
 * follows. The write totals count only the test's own store calls, which shows the control wrote
 * nothing back while following.
 */
#include "settings/SettingsBinding.h"
#include "settings_store/SettingsStore.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The one key every test binds; each prepare gives it a new file, so no row sees another row's
// value.
const QString key = u"boundKey"_s;

// What a row stores before the control is built: nothing, or this text as a new process
// reads it back.
struct Stored {
    // When false the key is never written and text is ignored.
    bool present = false;
    QString text;
};

Stored absent()
{
    return {};
}

// Written with setString, so even "true" or "5" reach the binding as text the store must parse.
Stored stored(const QString &text)
{
    return {true, text};
}

// The bound key as a row declares it; code reading it directly would see nothing, so
// every fallback a control shows is the bound one.
SettingKey declared(SettingType type, const QVariant &fallback)
{
    return SettingKey(key, type, fallback, QVariant());
}

} // namespace

// Needed so Stored can be a QTest data column through addColumn<Stored> and QFETCH.
Q_DECLARE_METATYPE(Stored)

class TestSettingsBinding : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Replaced by each prepare; storeGoneFirst destroys it to check that a bound control outlives
    // its store.
    std::unique_ptr<SettingsStore> m_store;
    // The spy watches m_store, so it must be reset or replaced before the store it points into.
    std::unique_ptr<QSignalSpy> m_writes;

    // A fresh store holding `value`, whose writes from here on are counted.
    void prepare(const Stored &value)
    {
        // The counter gives every call its own file, e.g. binding-1.conf then binding-2.conf,
        // inside the shared temporary directory.
        static int n = 0;
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(u"binding-%1.conf"_s.arg(++n)));
        if (value.present)
            m_store->setString(key, value.text);
        // Created after the setup write, so a stored row starts at zero counted writes.
        m_writes = std::make_unique<QSignalSpy>(m_store.get(), &SettingsStore::changed);
    }

    int writes() const { return int(m_writes->count()); }

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    void toggle_data()
    {
        QTest::addColumn<Stored>("value");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent, fallback on") << absent() << true << true;
        QTest::newRow("absent, fallback off") << absent() << false << false;
        QTest::newRow("stored false over fallback on") << stored(u"false"_s) << true << false;
        QTest::newRow("stored true over fallback off") << stored(u"true"_s) << false << true;
        // Text that does not parse as a Boolean shows unchecked, not the fallback (true here).
        QTest::newRow("text that is no Boolean") << stored(u"maybe"_s) << true << false;
    }

    void toggle()
    {
        QFETCH(Stored, value);
        QFETCH(bool, fallback);
        QFETCH(bool, shown);
        prepare(value);
        QCheckBox box(u"toggle"_s);
        // Starting from the opposite state proves that the state checked after binding came from
        // the binding.
        box.setChecked(!shown); // whatever the page set up first is replaced
        SettingsBinding::bindToggle(&box, declared(SettingType::boolean, fallback), *m_store);
        box.show();
        QCOMPARE(box.isChecked(), shown);
        QCOMPARE(writes(), 0);
        // Binding an absent key shows the fallback without writing it into the store.
        QCOMPARE(m_store->contains(key), value.present);

        box.setChecked(!shown); // from code: not the user's change
        QCOMPARE(writes(), 0);
        // Restores the bound state so that the click below flips shown to !shown.
        box.setChecked(shown);

        QTest::mouseClick(&box, Qt::LeftButton);
        QCOMPARE(writes(), 1);
        QCOMPARE(m_store->boolean(key), std::optional<bool>(!shown));

        // Written elsewhere, then removed: the box follows, and writes nothing itself.
        m_store->setBoolean(key, shown);
        QCOMPARE(box.isChecked(), shown);
        m_store->remove(key);
        QCOMPARE(box.isChecked(), fallback);
        // Three writes are the click plus setBoolean and remove from the test, so the box wrote
        // nothing while following.
        QCOMPARE(writes(), 3);
    }

    void combo_data()
    {
        QTest::addColumn<Stored>("value");
        QTest::addColumn<QVariant>("fallback");
        QTest::addColumn<bool>("filledAfterBinding");
        QTest::addColumn<int>("shownIndex");
        // Text items carry data "apple" at index 0 and "deepseek" at index 1; number items carry
        // data 1 to 5 at indexes 0 to 4, so fallback 3 is index 2.
        const QVariant text = u"deepseek"_s;
        const QVariant number = 3;
        QTest::newRow("text: absent shows the fallback") << absent() << text << false << 1;
        QTest::newRow("text: stored value") << stored(u"apple"_s) << text << false << 0;
        // Matching uses item data and is case-sensitive: "DeepSeek" is only the label, so no item
        // matches and nothing is selected.
        QTest::newRow("text: other case matches nothing") << stored(u"DeepSeek"_s) << text << false << -1;
        QTest::newRow("text: fallback no item has") << absent() << QVariant(u"gone"_s) << false << -1;
        // Items added after binding must still get the stored or fallback selection.
        QTest::newRow("text: filled later, fallback") << absent() << text << true << 1;
        QTest::newRow("text: filled later, no match") << stored(u"other"_s) << text << true << -1;
        QTest::newRow("number: absent shows the fallback") << absent() << number << false << 2;
        QTest::newRow("number: stored as a new process reads it") << stored(u"5"_s) << number << false << 4;
        // Stored "9" has no item with that data, so the index is -1 rather than the fallback's.
        QTest::newRow("number: out of range") << stored(u"9"_s) << number << false << -1;
        QTest::newRow("number: not a number") << stored(u"x"_s) << number << false << -1;
        QTest::newRow("number: filled later") << stored(u"1"_s) << number << true << 0;
    }

    void combo()
    {
        QFETCH(Stored, value);
        QFETCH(QVariant, fallback);
        QFETCH(bool, filledAfterBinding);
        QFETCH(int, shownIndex);
        prepare(value);
        // An Int fallback selects the integer key and numeric items; any other fallback selects
        // text.
        const bool numbers = fallback.typeId() == QMetaType::Int;
        QComboBox box;
        const auto fill = [&] {
            if (numbers) {
                for (int level = 1; level <= 5; ++level)
                    box.addItem(QString::number(level), level);
            } else {
                box.addItem(u"系统翻译"_s, u"apple"_s);
                box.addItem(u"DeepSeek"_s, u"deepseek"_s);
            }
        };
        if (!filledAfterBinding)
            fill();
        SettingsBinding::bindCombo(
            &box, declared(numbers ? SettingType::integer : SettingType::text, fallback), *m_store);
        if (filledAfterBinding)
            fill();
        box.show();
        QCOMPARE(box.currentIndex(), shownIndex);
        QCOMPARE(writes(), 0);

        // The user picks the last item with the keyboard: its value is stored, typed.
        box.setCurrentIndex(box.count() - 2);
        QCOMPARE(writes(), 0);
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(writes(), 1);
        if (numbers)
            QCOMPARE(m_store->integer(key), std::optional<qint64>(5));
        else
            QCOMPARE(m_store->string(key), std::optional<QString>(u"deepseek"_s));

        // Written elsewhere, then removed: the combo follows.
        m_store->setString(key, numbers ? u"2"_s : u"apple"_s);
        QCOMPARE(box.currentIndex(), numbers ? 1 : 0);
        m_store->remove(key);
        // findData gives the fallback's index, or -1 for the "gone" row, whose fallback no item
        // has.
        QCOMPARE(box.currentIndex(), box.findData(fallback));
        QCOMPARE(writes(), 3);
    }

    void choice_data()
    {
        QTest::addColumn<Stored>("value");
        QTest::addColumn<int>("checkedButton");
        QTest::newRow("absent shows the fallback") << absent() << 0;
        QTest::newRow("stored value") << stored(u"zh_to_en"_s) << 2;
        QTest::newRow("unknown value checks nothing") << stored(u"fr_to_en"_s) << -1;
    }

    void choice()
    {
        QFETCH(Stored, value);
        QFETCH(int, checkedButton);
        prepare(value);
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        QButtonGroup group;
        // Button order maps to the value list below: auto is 0, en_to_zh is 1 and zh_to_en is 2.
        for (const QString &title : {u"自动判断"_s, u"英文 -> 中文"_s, u"中文 -> 英文"_s}) {
            auto *button = new QRadioButton(title, &page);
            column->addWidget(button);
            group.addButton(button);
        }
        group.buttons().constLast()->setChecked(true); // a page's own default is replaced
        SettingsBinding::bindChoice(&group, {u"auto"_s, u"en_to_zh"_s, u"zh_to_en"_s},
                                    declared(SettingType::text, u"auto"_s), *m_store);
        page.show();
        // indexOf(nullptr) is -1, which is what the unknown-value row expects.
        QCOMPARE(group.buttons().indexOf(group.checkedButton()), checkedButton);
        QCOMPARE(writes(), 0);

        QTest::mouseClick(group.buttons().at(1), Qt::LeftButton);
        QCOMPARE(writes(), 1);
        QCOMPARE(m_store->string(key), std::optional<QString>(u"en_to_zh"_s));
        QVERIFY(group.buttons().at(1)->isChecked());

        // Written elsewhere: an unknown value leaves the group without a checked button.
        m_store->setString(key, u"nonsense"_s);
        QCOMPARE(group.checkedButton(), nullptr);
        // The group loses its checked button while still being exclusive.
        QVERIFY(group.exclusive());
        m_store->remove(key);
        QCOMPARE(group.checkedButton(), group.buttons().at(0));
        // The click plus setString and remove from the test.
        QCOMPARE(writes(), 3);
    }

    void text_data()
    {
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<Stored>("value");
        QTest::addColumn<QString>("shown");
        const QString terms = u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s;
        QTest::newRow("editor, absent shows the fallback") << true << absent() << terms;
        QTest::newRow("editor, stored text") << true << stored(u"Qt\nKDE"_s) << u"Qt\nKDE"_s;
        // A stored empty text is present, so it is shown empty instead of the fallback.
        QTest::newRow("editor, stored empty text") << true << stored(QString()) << QString();
        QTest::newRow("line, absent shows the fallback") << false << absent() << u"deepseek-v4-flash"_s;
        QTest::newRow("line, stored text") << false << stored(u"deepseek-chat"_s) << u"deepseek-chat"_s;
    }

    void text()
    {
        QFETCH(bool, multiLine);
        QFETCH(Stored, value);
        QFETCH(QString, shown);
        prepare(value);
        QPlainTextEdit editor;
        QLineEdit line;
        QWidget *widget = multiLine ? static_cast<QWidget *>(&editor) : &line;
        const auto shownText = [&] { return multiLine ? editor.toPlainText() : line.text(); };
        if (multiLine)
            SettingsBinding::bindText(
                &editor, declared(SettingType::text, u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s), *m_store);
        else
            SettingsBinding::bindText(&line, declared(SettingType::text, u"deepseek-v4-flash"_s), *m_store);
        widget->show();
        QCOMPARE(shownText(), shown);
        QCOMPARE(writes(), 0);
        QCOMPARE(m_store->contains(key), value.present);

        // Text set from code is no edit of the user's.
        if (multiLine)
            editor.setPlainText(u"set by the page"_s);
        else
            line.setText(u"set by the page"_s);
        QCOMPARE(writes(), 0);

        // Typing stores the whole shown text with every change.
        widget->setFocus();
        // Ctrl+End reaches the end of a plain text edit; End alone does it in a line edit.
        QTest::keyClick(widget, Qt::Key_End, multiLine ? Qt::ControlModifier : Qt::NoModifier);
        QTest::keyClicks(widget, u"!?"_s);
        // One write per typed character, each storing the whole text.
        QCOMPARE(writes(), 2);
        QCOMPARE(m_store->string(key), std::optional<QString>(u"set by the page!?"_s));
        QCOMPARE(shownText(), u"set by the page!?"_s);

        // Written elsewhere, then removed: the editor follows without writing back.
        m_store->setString(key, u"elsewhere"_s);
        QCOMPARE(shownText(), u"elsewhere"_s);
        m_store->remove(key);
        QCOMPARE(shownText(), multiLine ? u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s : u"deepseek-v4-flash"_s);
        // Two typed characters plus setString and remove from the test.
        QCOMPARE(writes(), 4);
        // Showing the fallback after removal did not write it back into the store.
        QVERIFY(!m_store->contains(key));
    }

    void storeGoneFirst()
    {
        prepare(absent());
        QCheckBox box;
        QLineEdit line;
        SettingsBinding::bindToggle(&box, declared(SettingType::boolean, true), *m_store);
        SettingsBinding::bindText(&line, declared(SettingType::text, u"x"_s), *m_store);
        // The spy points into the store, so it goes first.
        m_writes.reset();
        m_store.reset();
        box.show();
        // The box showed the fallback true, so this click unchecks it though the store is gone.
        QTest::mouseClick(&box, Qt::LeftButton); // nothing to write to, and no crash
        QVERIFY(!box.isChecked());
    }
};

QTEST_MAIN(TestSettingsBinding)
#include "tst_settings_binding.moc"
