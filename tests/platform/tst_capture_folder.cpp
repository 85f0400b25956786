// The folder captures are written to: the user's alone, never reached through a link, and
// cleared of what an earlier run left behind.
#include "support/FileModes.h"

#include "platform/CaptureFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Returns true only when the file opens for writing and its single byte is written, so the caller
// knows the entry now exists with content.
bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// The folder a new run of the application takes: this test's executable started again,
// with nothing the run before it kept in memory.
constexpr char printFolder[] = "--print-capture-folder";
// Starts this executable again with the flag that main checks before any Qt setup, so the child
// only prints CaptureFolder::path() and exits. The child inherits the XDG_RUNTIME_DIR and TMPDIR
// that init set. An empty result means the child ran past 20 seconds or exited non-zero.
QString folderOfANewRun()
{
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(printFolder)});
    if (!run.waitForFinished(20000) || run.exitCode() != 0)
        return {};
    // trimmed() drops the newline that puts adds in the child.
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

// This user's folders in `parent` whose names start like the capture folders', links aside.
QStringList ownCaptureFolders(const QString &parent)
{
    QStringList own;
    const QDir dir(parent);
    // QDir::NoSymLinks leaves out links. lstat then reads the owner of the entry itself, so a
    // folder that belongs to another user is not counted even when its name matches.
    for (const QString &name : dir.entryList({u"quorvane-captures*"_s}, QDir::Dirs | QDir::NoSymLinks)) {
        struct stat status;
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &status) == 0
            && status.st_uid == ::geteuid())
            own.append(dir.filePath(name));
    }
    return own;
}

// Changing an owner normally needs privilege. An ordinary user gets false here, and the callers
// skip the case rather than fail it.
bool giveToAnotherUser(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

} // namespace

// Each case points XDG_RUNTIME_DIR and TMPDIR into its own fresh temporary directory, so
// CaptureFolder resolves every folder there and nothing outside it is touched.
class TestCaptureFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theUsersAlone_data();
    void theUsersAlone();
    void leftoversAreCleared();
    void laterRunsTakeTheFolderMadeInstead();

private:
    // The runtime and the temporary folder of one case.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_runtime;
    QString m_temporary;
    QByteArray m_savedRuntime;
    QByteArray m_savedTemporary;
    // The name used under TMPDIR when there is no runtime folder, ending in the effective user id.
    // For user id 1000, for example, it ends in "-1000".
    QString sharedName() const
    {
        return m_temporary + u"/quorvane-captures-"_s + QString::number(::geteuid());
    }
};

void TestCaptureFolder::init()
{
    // Saved here so that cleanup can put the environment back after each case.
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_savedTemporary = qgetenv("TMPDIR");
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_runtime = m_root->filePath(u"run"_s);
    m_temporary = m_root->filePath(u"tmp"_s);
    QVERIFY(QDir().mkpath(m_runtime));
    QVERIFY(QDir().mkpath(m_temporary));
    // Only the owner may use the runtime folder, as the cases that expect "runtime" depend on it
    // being private.
    QVERIFY(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));
    qputenv("TMPDIR", QFile::encodeName(m_temporary));
}

void TestCaptureFolder::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    qputenv("TMPDIR", m_savedTemporary);
    m_root.reset();
}

void TestCaptureFolder::theUsersAlone_data()
{
    QTest::addColumn<bool>("runtimeSet");
    QTest::addColumn<QString>("planted"); // what lies at the folder's name beforehand
    QTest::addColumn<QString>("expected"); // "runtime", "shared" or "own"

    // "shared" means the name sharedName gives, and "own" means some other folder CaptureFolder
    // makes directly in TMPDIR because the shared name is taken.
    QTest::newRow("runtime folder") << true << QString() << u"runtime"_s;
    QTest::newRow("no runtime folder") << false << QString() << u"shared"_s;
    // The open folder is still chosen, and the mode check further down proves it was closed to
    // 0700.
    QTest::newRow("opened up to others") << true << u"open folder"_s << u"runtime"_s;
    // A link at the runtime name makes CaptureFolder fall back to the shared name rather than
    // follow the link.
    QTest::newRow("a link at the runtime name") << true << u"link"_s << u"shared"_s;
    QTest::newRow("a link at the shared name") << false << u"link"_s << u"own"_s;
    QTest::newRow("a file at the shared name") << false << u"file"_s << u"own"_s;
    QTest::newRow("another user's folder at the shared name") << false << u"other's folder"_s << u"own"_s;
}

void TestCaptureFolder::theUsersAlone()
{
    QFETCH(bool, runtimeSet);
    QFETCH(QString, planted);
    QFETCH(QString, expected);
    if (!runtimeSet)
        qunsetenv("XDG_RUNTIME_DIR");
    const QString runtimeName = m_runtime + u"/quorvane-captures"_s;
    const QString name = runtimeSet ? runtimeName : sharedName();
    // The target for planted links. Its mode 0705 is checked afterwards to prove that nothing went
    // through the link and changed it.
    const QString elsewhere = m_root->filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::setPermissions(elsewhere,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                      | QFile::ExeOther));
    if (planted == u"open folder") {
        QVERIFY(QDir().mkpath(name));
        QVERIFY(QFile::setPermissions(name,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::ExeOther));
    } else if (planted == u"link") {
        QVERIFY(QFile::link(elsewhere, name));
    } else if (planted == u"file") {
        QVERIFY(makeFile(name));
    } else if (planted == u"other's folder") {
        QVERIFY(QDir().mkpath(name));
        if (!giveToAnotherUser(name))
            QSKIP("only the superuser can give a folder to another user");
    }

    QString error;
    // An empty result means failure, and `error` then says why, which QVERIFY2 prints.
    const QString folder = CaptureFolder::path(&error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    if (expected == u"runtime")
        QCOMPARE(folder, runtimeName);
    else if (expected == u"shared")
        QCOMPARE(folder, sharedName());
    else {
        // For "own", the planted entry is passed over and a different folder is made directly in
        // TMPDIR.
        QVERIFY(folder != name);
        QCOMPARE(QFileInfo(folder).absolutePath(), m_temporary);
    }
    // Whatever mode a planted folder had, the folder handed out is owner-only.
    QCOMPARE(modeOf(folder), 0700);
    QVERIFY(!QFileInfo(folder).isSymLink());
    // Nothing planted is changed.
    QCOMPARE(modeOf(elsewhere), 0705);
    if (planted == u"link")
        QVERIFY(QFileInfo(name).isSymLink());

    // Each capture path is a fresh .png name inside the chosen folder that does not exist yet.
    const QString file = CaptureFolder::newFilePath();
    QCOMPARE(QFileInfo(file).absolutePath(), folder);
    QVERIFY(file.endsWith(u".png"_s));
    QVERIFY(!QFile::exists(file));
}

// Pictures in either folder of fixed name go; what is not a picture stays, and a link is
// removed without touching what it points to.
void TestCaptureFolder::leftoversAreCleared()
{
    // Calling path() with and without the runtime variable makes both fixed folders, and the
    // variable is restored before clearing. The shared folder's pictures still going shows that
    // clearLeftovers reaches both folders.
    const QString runtimeFolder = CaptureFolder::path();
    QCOMPARE(runtimeFolder, m_runtime + u"/quorvane-captures"_s);
    qunsetenv("XDG_RUNTIME_DIR");
    const QString sharedFolder = CaptureFolder::path();
    QCOMPARE(sharedFolder, sharedName());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime));

    const QString target = m_root->filePath(u"precious.png"_s);
    QVERIFY(makeFile(target));
    QStringList pictures;
    for (const QString &folder : {runtimeFolder, sharedFolder}) {
        // `pictures` grows across both folders, and mid(size - 2) takes the two just added. After
        // the shared folder, for example, the size is 4 and mid(2) gives its two files.
        pictures << folder + u"/0A1B2C3D-0000-4000-8000-000000000001.png"_s << folder + u"/EARLIER.png"_s;
        for (const QString &picture : pictures.mid(pictures.size() - 2))
            QVERIFY(makeFile(picture));
        QVERIFY(makeFile(folder + u"/notes.txt"_s));
    }
    // A .png link in the runtime folder pointing at a file outside it. Checks below require the
    // link gone and its target intact.
    QVERIFY(QFile::link(target, runtimeFolder + u"/link.png"_s));

    CaptureFolder::clearLeftovers();

    for (const QString &picture : pictures)
        QVERIFY2(!QFile::exists(picture), qPrintable(picture));
    QVERIFY(!QFileInfo(runtimeFolder + u"/link.png"_s).isSymLink());
    QVERIFY(QFile::exists(target));
    QVERIFY(QFile::exists(runtimeFolder + u"/notes.txt"_s));
    QVERIFY(QFile::exists(sharedFolder + u"/notes.txt"_s));
}

// Another user holds the shared name: the folder made in its place serves every later run
// too, closed to others again if it was opened, and cleared of what a run left there.
// Names a stranger planted where that folder is looked for are passed over.
void TestCaptureFolder::laterRunsTakeTheFolderMadeInstead()
{
    // With the shared name given away, every run must make and then find again its own folder. A
    // stranger's folder and a link that both carry the shared prefix sit where that folder might
    // be looked for.
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(QDir().mkpath(sharedName()));
    if (!giveToAnotherUser(sharedName()))
        QSKIP("only the superuser can give a folder to another user");
    const QString prefix = sharedName() + u'-';
    const QString strangers = prefix + u"AAAAAA"_s;
    QVERIFY(QDir().mkpath(strangers));
    QVERIFY(giveToAnotherUser(strangers));
    const QString elsewhere = m_root->filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    const QString link = prefix + u"000000"_s;
    QVERIFY(QFile::link(elsewhere, link));

    // Two separate processes give the same folder, so the choice is found again on disk, not held
    // in memory. The in-process call agrees, and only one such folder of this user exists.
    const QString first = folderOfANewRun();
    QVERIFY(!first.isEmpty());
    QCOMPARE(folderOfANewRun(), first);
    QCOMPARE(CaptureFolder::path(), first);
    QCOMPARE(ownCaptureFolders(m_temporary), QStringList{first});
    QVERIFY(first != strangers && first != link);
    QCOMPARE(modeOf(first), 0700);
    // Opening the folder to others and starting another run checks that the run closes it back to
    // 0700 instead of making a second folder.
    QVERIFY(QFile::setPermissions(
        first, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    QCOMPARE(folderOfANewRun(), first);
    QCOMPARE(modeOf(first), 0700);
    QCOMPARE(ownCaptureFolders(m_temporary), QStringList{first});

    const QString picture = first + u"/0A1B2C3D-0000-4000-8000-000000000001.png"_s;
    QVERIFY(makeFile(picture));
    const QString strangersPicture = strangers + u"/theirs.png"_s;
    QVERIFY(makeFile(strangersPicture));
    // Clearing removes the picture in this user's folder and leaves the one in the stranger's
    // folder.
    CaptureFolder::clearLeftovers();
    QVERIFY(!QFile::exists(picture));
    QVERIFY(QFile::exists(strangersPicture));
}

int main(int argc, char *argv[])
{
    // Checked before QCoreApplication and QTest start, so the child process prints only the folder
    // path.
    if (argc == 2 && std::strcmp(argv[1], printFolder) == 0) {
        std::puts(QFile::encodeName(CaptureFolder::path()).constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestCaptureFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_capture_folder.moc"
