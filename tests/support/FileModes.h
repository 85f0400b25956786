#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

// Permission bits of a file or folder, links not followed; -1 when there is none.
inline int modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}
