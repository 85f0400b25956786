#include "platform/CaptureFolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString reason(const QString &folder, int error)
{
    return u"没有可以安全存放截图的文件夹（%1：%2）"_s.arg(QDir::toNativeSeparators(folder),
                                                           QString::fromLocal8Bit(std::strerror(error)));
}

// Opens `folder` when it is a folder of this user's, never through a link; -1 otherwise.
int openOwnFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Makes `folder` (0700) or takes the one there when it is this user's, closed to others.
bool makePrivate(const QString &folder, QString *error)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = reason(folder, errno);
        return false;
    }
    const int fd = openOwnFolder(folder);
    if (fd < 0) {
        if (error)
            *error = reason(folder, errno);
        return false;
    }
    struct stat status;
    const bool closed =
        ::fstat(fd, &status) == 0 && ((status.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    const int failure = errno;
    ::close(fd);
    if (!closed && error)
        *error = reason(folder, failure);
    return closed;
}

// The folders of fixed names, in the order they are tried.
QStringList fixedFolders()
{
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        folders.append(QDir(runtime).filePath(QString::fromUtf16(CaptureFolder::runtimeName)));
    folders.append(QDir(QDir::tempPath()).filePath(u"quorvane-captures-"_s + QString::number(::geteuid())));
    return folders;
}

// When another user holds the fixed name in the shared temporary folder, this user's
// folder gets a name of its own made unguessable, "quorvane-captures-<uid>-XXXXXX". Later
// runs find it again by the prefix and its owner, so there is one such folder per user,
// not one per run.
QString ownFolderPrefix()
{
    return u"quorvane-captures-"_s + QString::number(::geteuid()) + u'-';
}

// The folders under that prefix that this user owns, in order of name.
QStringList ownFolders()
{
    const QDir temporary(QDir::tempPath());
    QStringList folders;
    const QStringList names =
        temporary.entryList({ownFolderPrefix() + u'*'}, QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString folder = temporary.filePath(name);
        const int fd = openOwnFolder(folder);
        if (fd < 0)
            continue;
        ::close(fd);
        folders.append(folder);
    }
    return folders;
}

} // namespace

namespace CaptureFolder {

QString path(QString *error)
{
    const QStringList fixed = fixedFolders();
    for (const QString &folder : fixed) {
        if (makePrivate(folder, error))
            return folder;
    }
    // Another user holds the name in the shared temporary folder.
    for (const QString &folder : ownFolders()) {
        if (makePrivate(folder, error))
            return folder;
    }
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(ownFolderPrefix() + u"XXXXXX"_s));
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = reason(QFile::decodeName(pattern), errno);
        return {};
    }
    return QFile::decodeName(pattern);
}

QString newFilePath(QString *error)
{
    const QString folder = path(error);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".png"_s);
}

void clearLeftovers()
{
    for (const QString &folder : fixedFolders() + ownFolders()) {
        const int fd = openOwnFolder(folder);
        if (fd < 0)
            continue;
        ::close(fd);
        const QDir dir(folder);
        for (const QString &name : dir.entryList({u"*.png"_s}, QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace CaptureFolder
