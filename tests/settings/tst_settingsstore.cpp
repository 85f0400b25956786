/*
 * Tests SettingsStore on files in a temporary directory: an absent key versus stored empty text,
 * text from another process parsed into integers and Booleans, values surviving a new store on the
 * same file, a changed signal for every write, and where the shared store's file lives. fileWith
 * writes raw bytes into a new numbered file, so each test starts from exact file contents.
 */
#include "settings/SettingsStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString fileWith(const QByteArray &contents)
    {
        // Gives every call a new file name, e.g. settings-1.conf then settings-2.conf.
        static int n = 0;
        const QString path = m_dir.filePath(u"settings-%1.conf"_s.arg(++n));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }

private Q_SLOTS:
    void absentIsToldApartFromStored()
    {
        SettingsStore store(fileWith(""));
        QVERIFY(!store.contains(SettingsKeys::copyMode));
        QVERIFY(!store.string(SettingsKeys::copyMode));
        QVERIFY(!store.integer(SettingsKeys::overlayDimLevel));
        QVERIFY(!store.boolean(SettingsKeys::hasCompletedFirstRun));

        // An empty string still counts as stored: contains is true and string() holds an empty
        // value, not nullopt.
        store.setString(SettingsKeys::copyMode, QString());
        QVERIFY(store.contains(SettingsKeys::copyMode));
        QCOMPARE(store.string(SettingsKeys::copyMode), std::optional<QString>(QString()));
    }

    // A new process reads every value back as text; the store parses it.
    void parsesWhatAnotherProcessWrote_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<qint64>>("integer");
        QTest::addColumn<std::optional<bool>>("boolean");
        QTest::newRow("true") << QByteArray("v=true") << std::optional<qint64>() << std::optional<bool>(true);
        QTest::newRow("false") << QByteArray("v=false") << std::optional<qint64>() << std::optional<bool>(false);
        // "1" and "0" parse both as an integer and as a Boolean.
        QTest::newRow("one") << QByteArray("v=1") << std::optional<qint64>(1) << std::optional<bool>(true);
        QTest::newRow("zero") << QByteArray("v=0") << std::optional<qint64>(0) << std::optional<bool>(false);
        // 42 is an integer but not a Boolean; only 0, 1, true and false give Booleans.
        QTest::newRow("number") << QByteArray("v=42") << std::optional<qint64>(42) << std::optional<bool>();
        QTest::newRow("negative") << QByteArray("v=-1") << std::optional<qint64>(-1) << std::optional<bool>();
        QTest::newRow("word") << QByteArray("v=abc") << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("maybe") << QByteArray("v=maybe") << std::optional<qint64>() << std::optional<bool>();
        // A fraction is no integer, so both reads come back empty.
        QTest::newRow("fraction") << QByteArray("v=2.5") << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("empty") << QByteArray("v=") << std::optional<qint64>() << std::optional<bool>();
        // An unquoted comma makes QSettings read a list, which parses as neither type.
        QTest::newRow("list") << QByteArray("v=1, 2") << std::optional<qint64>() << std::optional<bool>();
    }
    void parsesWhatAnotherProcessWrote()
    {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<qint64>, integer);
        QFETCH(std::optional<bool>, boolean);
        // Keys under [General] are read at the top level, so the key is plain "v".
        SettingsStore store(fileWith("[General]\n" + line + "\n"));
        QVERIFY(store.contains(u"v"_s));
        QCOMPARE(store.integer(u"v"_s), integer);
        QCOMPARE(store.boolean(u"v"_s), boolean);
    }

    void valuesSurviveARestart()
    {
        const QString path = fileWith("");
        {
            SettingsStore writer(path);
            writer.setInteger(SettingsKeys::overlayDimLevel, 5);
            writer.setBoolean(SettingsKeys::autoPinResultAfterTranslation, true);
            writer.setString(SettingsKeys::protectedTermsRaw, u"Codex\nDeepSeek\nGitHub"_s);
            // A comma and an equals sign must survive the round trip through the file format.
            writer.setString(SettingsKeys::deepseekSystemPrompt, u"第一行, 第二行 = 3"_s);
            // Flushes to disk before the writer is destroyed and the reader opens the same path.
            writer.sync();
        }
        SettingsStore reader(path);
        QCOMPARE(reader.integer(SettingsKeys::overlayDimLevel), std::optional<qint64>(5));
        QCOMPARE(reader.boolean(SettingsKeys::autoPinResultAfterTranslation), std::optional<bool>(true));
        QCOMPARE(reader.string(SettingsKeys::protectedTermsRaw), std::optional<QString>(u"Codex\nDeepSeek\nGitHub"_s));
        QCOMPARE(reader.string(SettingsKeys::deepseekSystemPrompt), std::optional<QString>(u"第一行, 第二行 = 3"_s));
    }

    void everyWriteSignalsItsKey()
    {
        SettingsStore store(fileWith(""));
        QSignalSpy spy(&store, &SettingsStore::changed);
        store.setString(SettingsKeys::copyMode, u"source"_s);
        // Writing an unchanged value still signals, so four calls give four signals.
        store.setString(SettingsKeys::copyMode, u"source"_s);
        store.setInteger(SettingsKeys::overlayDimLevel, 2);
        store.remove(SettingsKeys::copyMode);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(0).at(0).toString(), SettingsKeys::copyMode);
        // Signal 2 comes from setInteger, the third call.
        QCOMPARE(spy.at(2).at(0).toString(), SettingsKeys::overlayDimLevel);
        QVERIFY(!store.contains(SettingsKeys::copyMode));
    }

    void sharedStoreLivesInTheUserConfiguration()
    {
        // The expected path is built from XDG_CONFIG_HOME, so the test depends on that variable
        // being set for the run.
        const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Quorvane/Quorvane.conf"_s;
        QCOMPARE(SettingsStore::shared().fileName(), expected);
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
