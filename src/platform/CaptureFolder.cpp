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
    static QString ownFolder;
    if (!ownFolder.isEmpty() && makePrivate(ownFolder, error))
        return ownFolder;
    QByteArray pattern = QFile::encodeName(QDir(QDir::tempPath()).filePath(u"quorvane-captures-XXXXXX"_s));
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = reason(QFile::decodeName(pattern), errno);
        return {};
    }
    ownFolder = QFile::decodeName(pattern);
    return ownFolder;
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
    for (const QString &folder : fixedFolders()) {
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
