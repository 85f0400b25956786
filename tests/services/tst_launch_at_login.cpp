/*
 * Checks LaunchAtLoginManager, which keeps an autostart desktop entry at a given path for a given
 * executable and reports whether it is on through isEnabled and a status message. Each test works
 * inside a temporary folder that init() empties, with the entry path under an autostart subfolder
 * that does not exist yet. Some tests write entries by hand to check reading, some switch through
 * setEnabled to check writing and removal, and some make the path unusable to check the failure
 * message. The Exec quoting is checked against literal strings and, once, with
 * desktop-file-validate.
 */
#include "services/LaunchAtLoginManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns true only when the file opened and every byte was written, so a short write counts as a
// failure.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// A minimal entry in the [Desktop Entry] group. Rows append keys after it, so appended keys belong
// to that group unless a new group header comes first.
const QByteArray plainEntry = "[Desktop Entry]\nType=Application\nName=Quorvane\nExec=/usr/bin/quorvane\n";

} // namespace

class TestLaunchAtLogin : public QObject
{
    Q_OBJECT
private:
    // One folder for the whole run; init() empties it before each test.
    QTemporaryDir m_dir;
    QString m_entry;
    const QString m_executable = u"/opt/quorvane/bin/quorvane"_s;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // removeRecursively deletes the folder itself, so mkpath recreates it. The autostart
        // subfolder is not recreated, and tests that need it make it themselves.
        QVERIFY(QDir(m_dir.path()).removeRecursively());
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_entry = m_dir.filePath(u"autostart/quorvane.desktop"_s);
    }

    void followsTheXdgConfigFolder()
    {
        // The expected path puts the variable's value in front of the fixed suffix as it stands.
        QCOMPARE(LaunchAtLoginManager::defaultEntryPath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/quorvane.desktop"_s);
    }

    void readsTheEntry_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no entry
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("message");

        const QString exe = m_executable;
        QTest::newRow("no entry") << QByteArray() << exe << false << u"未开启"_s;
        QTest::newRow("entry") << plainEntry << exe << true << u"已开启"_s;
        // Hidden=true turns the entry off.
        QTest::newRow("hidden") << plainEntry + "Hidden=true\n" << exe << false << u"未开启"_s;
        // Setting the GNOME key to false turns it off as well.
        QTest::newRow("gnome switched off") << plainEntry + "X-GNOME-Autostart-enabled=false\n"
                                            << exe << false << u"未开启"_s;
        QTest::newRow("gnome switched on") << plainEntry + "X-GNOME-Autostart-enabled=true\nHidden=false\n"
                                           << exe << true << u"已开启"_s;
        // Keys under another group do not count, so this entry is still on.
        QTest::newRow("keys of another group") << plainEntry + "[Desktop Action x]\nHidden=true\n"
                                               << exe << true << u"已开启"_s;
        // Without a known executable, the status reports that registration is not supported, even
        // with a valid entry on disk.
        QTest::newRow("executable unknown") << plainEntry << QString() << false << u"当前 App 不支持注册"_s;
    }
    void readsTheEntry()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, executable);
        // An empty row writes no file at all.
        if (!contents.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(m_entry).absolutePath()));
            QVERIFY(writeFile(m_entry, contents));
        }
        LaunchAtLoginManager manager(m_entry, executable);
        // QTEST compares the value with the column of that name in the current row.
        QTEST(manager.isEnabled(), "enabled");
        QTEST(manager.statusMessage(), "message");
    }

    void unreadableEntryIsUnknown()
    {
        // A folder where the entry should be is nothing the desktop would start.
        QVERIFY(QDir().mkpath(m_entry));
        LaunchAtLoginManager manager(m_entry, m_executable);
        QCOMPARE(manager.isEnabled(), false);
        // The entry cannot be read, so the status is unknown rather than off.
        QCOMPARE(manager.statusMessage(), u"状态未知"_s);
    }

    void switchesOnAndOff()
    {
        LaunchAtLoginManager manager(m_entry, m_executable);
        QSignalSpy enabledSpy(&manager, &LaunchAtLoginManager::isEnabledChanged);
        QSignalSpy messageSpy(&manager, &LaunchAtLoginManager::statusMessageChanged);

        manager.setEnabled(true);
        QCOMPARE(manager.isEnabled(), true);
        QCOMPARE(manager.statusMessage(), u"已开启"_s);
        // Only requires that each signal fired; the number of emissions is not fixed.
        QVERIFY(enabledSpy.count() >= 1);
        QVERIFY(messageSpy.count() >= 1);
        QFile file(m_entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file on disk must match entryContents byte for byte.
        QCOMPARE(file.readAll(), LaunchAtLoginManager::entryContents(m_executable));
        file.close();

        // Switching on again rewrites the same entry.
        manager.setEnabled(true);
        QCOMPARE(manager.statusMessage(), u"已开启"_s);

        manager.setEnabled(false);
        // Switching off deletes the file; it does not write Hidden=true.
        QVERIFY(!QFileInfo::exists(m_entry));
        QCOMPARE(manager.isEnabled(), false);
        QCOMPARE(manager.statusMessage(), u"未开启"_s);

        // Nothing to remove is no failure.
        manager.setEnabled(false);
        QCOMPARE(manager.statusMessage(), u"未开启"_s);
    }

    void turnsOnAHiddenEntry()
    {
        QVERIFY(QDir().mkpath(QFileInfo(m_entry).absolutePath()));
        QVERIFY(writeFile(m_entry, plainEntry + "Hidden=true\n"));
        LaunchAtLoginManager manager(m_entry, m_executable);
        QCOMPARE(manager.isEnabled(), false);
        // Enabling replaces the hidden entry, so it counts as on afterwards.
        manager.setEnabled(true);
        QCOMPARE(manager.isEnabled(), true);
        QCOMPARE(manager.statusMessage(), u"已开启"_s);
    }

    void failureIsReported_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("enabledAfter");
        QTest::newRow("autostart folder is a file") << true << m_executable << false;
        QTest::newRow("executable unknown") << true << QString() << false;
        QTest::newRow("entry is a folder that cannot be removed") << false << m_executable << false;
    }
    void failureIsReported()
    {
        QFETCH(bool, enable);
        QFETCH(QString, executable);
        // A plain file where the autostart folder belongs makes creating the folder fail. The row
        // with no executable needs no setup because it fails on its own.
        if (enable && !executable.isEmpty())
            QVERIFY(writeFile(QFileInfo(m_entry).absolutePath(), "not a folder"));
        if (!enable) {
            // A folder with content at the entry path cannot be removed as a file.
            QVERIFY(QDir().mkpath(m_entry + u"/inside"_s));
        }
        LaunchAtLoginManager manager(m_entry, executable);
        manager.setEnabled(enable);
        QTEST(manager.isEnabled(), "enabledAfter");
        const QString message = manager.statusMessage();
        QVERIFY2(message.startsWith(u"设置失败："_s), qPrintable(message));
        // The prefix is five characters long, so a longer message carries a reason after it.
        QVERIFY2(message.size() > 5, qPrintable(message));
        // A later refresh shows the entry's real state again.
        manager.refresh();
        QVERIFY(!manager.statusMessage().startsWith(u"设置失败："_s));
    }

    void quotesTheExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << u"/usr/bin/quorvane"_s << u"\"/usr/bin/quorvane\""_s;
        QTest::newRow("spaces") << u"/home/a b/quorvane"_s << u"\"/home/a b/quorvane\""_s;
        // Expected values are C++ literals. In the written text, the quote becomes two backslashes
        // followed by the quote.
        QTest::newRow("quote") << u"/x/say \"hi\"/q"_s << u"\"/x/say \\\\\"hi\\\\\"/q\""_s;
        // The percent sign is doubled.
        QTest::newRow("percent") << u"/x/100%/q"_s << u"\"/x/100%%/q\""_s;
        // Dollar and backtick each get two backslashes in front of them.
        QTest::newRow("dollar and backtick") << u"/x/$HOME/`id`"_s << u"\"/x/\\\\$HOME/\\\\`id\\\\`\""_s;
        // One backslash becomes four.
        QTest::newRow("backslash") << u"/x/a\\b"_s << u"\"/x/a\\\\\\\\b\""_s;
        // A single quote needs no escaping inside double quotes.
        QTest::newRow("single quote") << u"/x/it's/q"_s << u"\"/x/it's/q\""_s;
    }
    void quotesTheExecutable()
    {
        QFETCH(QString, path);
        QTEST(LaunchAtLoginManager::execArgument(path), "exec");
    }

    void writtenEntryIsValid()
    {
        const QString tool = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        // Fails rather than skips when the validator is missing.
        QVERIFY2(!tool.isEmpty(), "desktop-file-validate (desktop-file-utils) is not installed");
        // Puts every awkward character into one executable path at once.
        const QString awkward = m_dir.filePath(u"my \"odd\" 100% $dir `x` back\\slash it's/quorvane"_s);
        LaunchAtLoginManager manager(m_entry, awkward);
        manager.setEnabled(true);
        QCOMPARE(manager.statusMessage(), u"已开启"_s);

        QProcess validate;
        validate.start(tool, {m_entry});
        // Waits up to 30 seconds for the validator to finish.
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray output = validate.readAllStandardOutput() + validate.readAllStandardError();
        QVERIFY2(validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0,
                 output.constData());
        // Exit code 0 alone does not pass: any "error" in the output fails the test too.
        QVERIFY2(!output.contains("error"), output.constData());
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLaunchAtLogin)
#include "tst_launch_at_login.moc"
