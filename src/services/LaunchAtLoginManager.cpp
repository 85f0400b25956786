/*
 * Keeps the XDG autostart entry in step with a switch. status() reads the entry file and maps it
 * to a Status, refresh() turns that into the published flag and text, and setEnabled() writes or
 * deletes the file and then refreshes. The file's text comes from entryContents(), with the
 * executable quoted by execArgument(). Write and remove failures are not thrown: they come back as
 * text, which replaces the status message after the refresh, so the flag still reflects what is on
 * disk.
 */
#include "services/LaunchAtLoginManager.h"

#include "platform/SharedInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString failurePrefix = u"设置失败："_s;

// Whether an existing entry says "do not start": either key switches the entry off
// without removing it.
bool entrySwitchedOff(const QByteArray &contents)
{
    // Only keys inside the [Desktop Entry] group count. Each bracketed header resets this flag, so
    // a Hidden key under any other group is ignored.
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        // Lines without '=' are skipped, such as blank lines and most comments. A comment like
        // "#Hidden=true" does contain '=', but its key is "#Hidden", which never matches.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Spaces around '=' are tolerated ("Hidden = true" matches), but the comparison is
        // case-sensitive, so "Hidden=True" leaves the entry counted as on.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return true;
    }
    return false;
}

} // namespace

LaunchAtLoginManager &LaunchAtLoginManager::shared()
{
    return SharedInstance<LaunchAtLoginManager>::get();
}

LaunchAtLoginManager::LaunchAtLoginManager(const QString &entryPath, const QString &executablePath,
                                           QObject *parent)
    : QObject(parent)
    , m_entryPath(entryPath)
    , m_executablePath(executablePath)
    , m_statusMessage(u"未开启"_s)
{
    refresh();
}

QString LaunchAtLoginManager::defaultEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/autostart/quorvane.desktop"_s;
}

LaunchAtLoginManager::Status LaunchAtLoginManager::status() const
{
    // This is checked before the file, so without a located executable the status is notFound even
    // when an entry exists.
    if (m_executablePath.isEmpty())
        return Status::notFound;
    const QFileInfo info(m_entryPath);
    if (!info.exists())
        return Status::notRegistered;
    QFile file(m_entryPath);
    // A path that exists but is a directory, or a file that cannot be opened, gives unknown rather
    // than notRegistered. This function never returns requiresApproval.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return Status::unknown;
    return entrySwitchedOff(file.readAll()) ? Status::notRegistered : Status::enabled;
}

QString LaunchAtLoginManager::statusText(Status status)
{
    switch (status) {
    case Status::notRegistered:
        return u"未开启"_s;
    case Status::enabled:
        return u"已开启"_s;
    case Status::requiresApproval:
        return u"等待系统批准"_s;
    case Status::notFound:
        return u"当前 App 不支持注册"_s;
    // Falls through to the text after the switch, which also covers any value outside the enum.
    case Status::unknown:
        break;
    }
    return u"状态未知"_s;
}

void LaunchAtLoginManager::refresh()
{
    const Status current = status();
    setIsEnabled(current == Status::enabled);
    setStatusMessage(statusText(current));
}

void LaunchAtLoginManager::setEnabled(bool enabled)
{
    const std::optional<QString> failure = enabled ? writeEntry() : removeEntry();
    // Refresh runs even after a failure, so the flag matches the disk; a failed removal leaves
    // isEnabled true. The failure text then overwrites the refreshed message, so
    // statusMessageChanged fires twice.
    refresh();
    if (failure)
        setStatusMessage(failurePrefix + *failure);
}

QString LaunchAtLoginManager::execArgument(const QString &argument)
{
    // Inside double quotes a quote, backtick, dollar and backslash take a backslash; the
    // string escaping of the file then doubles every backslash. A literal % is %%.
    QString quoted;
    quoted.reserve(argument.size() + 8);
    quoted += u'"';
    // Worked example: /opt/a b/$x becomes "/opt/a b/\\$x". The spaces stay inside the quotes, and
    // the doubled backslash reads back as one after the file's string unescaping.
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case u'"':
        case u'`':
        case u'$':
            quoted += u"\\\\"_s;
            quoted += c;
            break;
        case u'\\':
            quoted += u"\\\\\\\\"_s;
            break;
        case u'%':
            quoted += u"%%"_s;
            break;
        // Control characters become the file's string escapes. A raw newline would end the Exec
        // line and split the entry.
        case u'\n':
            quoted += u"\\n"_s;
            break;
        case u'\t':
            quoted += u"\\t"_s;
            break;
        case u'\r':
            quoted += u"\\r"_s;
            break;
        default:
            quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

QByteArray LaunchAtLoginManager::entryContents(const QString &executablePath)
{
    // The entry states X-GNOME-Autostart-enabled=true explicitly, so entrySwitchedOff reads a
    // freshly written file as on. Writing replaces the whole file, so a switch-off key the user
    // added is dropped.
    const QString text = u"[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Quorvane\n"
                         "Exec="_s
        + execArgument(executablePath)
        + u"\n"
          "Icon=quorvane\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n"_s;
    return text.toUtf8();
}

std::optional<QString> LaunchAtLoginManager::writeEntry() const
{
    if (m_executablePath.isEmpty())
        return u"无法确定程序所在的位置"_s;
    const QString folder = QFileInfo(m_entryPath).absolutePath();
    // mkpath also succeeds when the folder already exists, so only a real creation failure stops
    // here.
    if (!QDir().mkpath(folder))
        return u"无法创建目录“%1”"_s.arg(QDir::toNativeSeparators(folder));
    // Written aside and renamed into place, so a session starting meanwhile never reads
    // half an entry.
    QSaveFile file(m_entryPath);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(entryContents(m_executablePath));
    // commit() renames the temporary file over the entry; if writing failed, commit fails and the
    // previous entry stays untouched.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> LaunchAtLoginManager::removeEntry() const
{
    QFile file(m_entryPath);
    // A dangling symlink fails QFileInfo::exists, so it is checked separately and not treated as
    // absent. With neither present there is nothing to remove, which counts as success.
    if (!QFileInfo::exists(m_entryPath) && !QFileInfo(m_entryPath).isSymLink())
        return std::nullopt;
    if (!file.remove())
        return file.errorString();
    return std::nullopt;
}

void LaunchAtLoginManager::setIsEnabled(bool value)
{
    m_isEnabled = value;
    Q_EMIT isEnabledChanged();
}

void LaunchAtLoginManager::setStatusMessage(const QString &value)
{
    m_statusMessage = value;
    Q_EMIT statusMessageChanged();
}
