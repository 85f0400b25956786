#pragma once

// A stand-in for the capture helper that never ends, as one held up by a stalled X server
// would: each run notes its process id, then sleeps; one that writes part of its picture
// first leaves the start of a PNG at its path, as a helper stopped half way would.

#include <QFile>
#include <QList>
#include <QString>

#include <csignal>

class HangingHelper
{
public:
    // Writes the program into `folder`, which must outlive it.
    explicit HangingHelper(const QString &folder, bool writesPartOfItsPicture = false)
        : m_program(folder + QStringLiteral("/hanging-helper"))
        , m_ids(folder + QStringLiteral("/hanging-helper.pids"))
    {
        QFile script(m_program);
        // The picture's path is the last argument.
        const QString writePart = writesPartOfItsPicture
            ? QStringLiteral("for last; do :; done\nprintf '\\211PNG' > \"$last\"\n")
            : QString();
        m_ready = script.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && script.write(QStringLiteral("#!/bin/sh\necho $$ >> '%1'\n%2exec sleep 600\n")
                                .arg(m_ids, writePart)
                                .toUtf8())
                > 0
            && script.flush()
            && script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isReady() const { return m_ready; }
    QString program() const { return m_program; }

    // Of every run so far, in the order they started.
    QList<qint64> processIds() const
    {
        QList<qint64> ids;
        QFile file(m_ids);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    ids.append(line.trimmed().toLongLong());
            }
        }
        return ids;
    }

    // Whether a process of that id still exists (a dead child not yet reaped counts).
    static bool exists(qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }

private:
    QString m_program;
    QString m_ids;
    bool m_ready = false;
};
