/*
 * Keeps the application's settings in an INI file through QSettings, reading each key leniently by
 * its declared type and writing changes back in batches. Setters change QSettings' memory at once,
 * emit changed(key) and start a zero-interval single-shot timer, so the changes made in one
 * event-loop turn reach the file through a single sync in writePending. When that sync fails, the
 * file is probed with POSIX calls to find the errno that blocks it, and writeFailed carries a
 * reason in words for the user, guarded by m_writeFailureReported. The typed accessors sit on
 * value(), which falls back to the key's own default when the key is absent.
 */
#include "settings_store/SettingsStore.h"

#include "core/OverlayDimLevel.h"
#include "core/SettingsHubTab.h"
#include "core/WorkflowTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Makes `folder` and the folders above it as QSettings would; the error of the step that
// fails, or 0.
int makeFolders(const QString &folder)
{
    // Each prefix is made and checked from the root down: for "/home/u/.config/Quorvane" the steps
    // are /home, /home/u, /home/u/.config and then the full path.
    QString path;
    for (const QString &part : QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        // EEXIST is expected for folders that already exist and is not an error; any other mkdir
        // failure stops the walk with its errno. The 0777 mode is narrowed by the process umask.
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        struct stat status {
        };
        // stat follows symbolic links, so a link to a folder passes, while a regular file sitting
        // at a prefix yields ENOTDIR.
        if (::stat(native.constData(), &status) != 0)
            return errno;
        if (!S_ISDIR(status.st_mode))
            return ENOTDIR;
    }
    return 0;
}

// The error that stops `fileName` from being written: opening it for writing when it
// exists, then making its folder and a new file in it, as QSettings does to replace it.
int writeError(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (file.exists()) {
        // Opening an existing file for reading and writing catches a file without write
        // permission, or on a read-only mount, even when its folder is writable. The descriptor is
        // closed at once and nothing is written. A path that is a folder fails here with EISDIR.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
    if (const int error = makeFolders(file.absolutePath()))
        return error;
    // mkstemp replaces the six X's in place, so the name must sit in a mutable byte array. The
    // probe tests whether a new file can be made beside the settings file, and is unlinked right
    // after.
    QByteArray probe = QFile::encodeName(file.absolutePath() + u"/.quorvane-write-XXXXXX"_s);
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    // Every probe passed, so writeFailureReason gives its general text.
    return 0;
}

QString writeFailureReason(const QString &fileName)
{
    // Related errors share one reason: EACCES with EPERM, and ENOSPC with EDQUOT. Any other errno,
    // including 0 when no probe failed, falls to the default text.
    switch (writeError(fileName)) {
    case EACCES:
    case EPERM:
        return u"没有写入权限"_s;
    case EROFS:
        return u"所在的磁盘是只读的"_s;
    case ENOSPC:
    case EDQUOT:
        return u"磁盘空间已满"_s;
    case ENOTDIR:
        return u"路径中有一项不是文件夹"_s;
    case EISDIR:
        return u"这个位置是一个文件夹"_s;
    default:
        return u"无法写入"_s;
    }
}

} // namespace

// GenericConfigLocation is used instead of an application-specific location, so the path stays the
// same whatever the application object is called.
QString SettingsStore::defaultFileName()
{
    // ~/.config/Quorvane/Quorvane.conf, whatever the application object is called.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/Quorvane/Quorvane.conf"_s;
}

SettingsStore::SettingsStore(const QString &fileName, QObject *parent)
    : SettingsStore(std::make_unique<QSettings>(fileName, QSettings::IniFormat), parent)
{
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    m_writeTimer.setSingleShot(true);
    // With a zero interval, the write runs as soon as control returns to the event loop, after
    // every change made in the current turn.
    m_writeTimer.setInterval(0);
    connect(&m_writeTimer, &QTimer::timeout, this, &SettingsStore::writePending);
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant SettingsStore::storedValue(const QString &key) const
{
    return m_settings->value(key);
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    // An INI line such as a=1,2 comes back from QSettings as a QStringList; joining it with commas
    // returns the text "1,2".
    const QVariant v = storedValue(key);
    // A list written by hand (a=1,2) is not text the application wrote.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

std::optional<qint64> SettingsStore::integer(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    const QVariant v = storedValue(key);
    // Numbers read back as numbers convert directly. INI values usually come back as text, which
    // is trimmed and parsed: " 42 " gives 42, while "4x" gives nullopt. Any other type also gives
    // nullopt.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> SettingsStore::boolean(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    const QVariant v = storedValue(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // The comparison is trimmed and case-insensitive, so "YES " reads as true and "Off" reads as
    // nullopt.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return std::nullopt;
}

std::optional<QVariant> SettingsStore::value(const SettingKey &key, SettingReader reader) const
{
    // The reader argument chooses which of the key's fallbacks is used when the key is absent.
    if (!contains(key))
        return key.fallback(reader);
    switch (key.type) {
    case SettingType::boolean:
        // A key that is present but unreadable does not use its fallback: a boolean reads as false
        // and text reads as its string form, while an integer gives nullopt.
        return QVariant(boolean(key).value_or(false));
    case SettingType::integer:
        if (const std::optional<qint64> number = integer(key))
            return QVariant(*number);
        return std::nullopt;
    case SettingType::text:
        return QVariant(string(key).value_or(QString()));
    }
    return std::nullopt;
}

void SettingsStore::setValue(const SettingKey &key, const QVariant &value)
{
    // The value is converted to the key's declared type before it is stored, so a key always keeps
    // one kind of value.
    switch (key.type) {
    case SettingType::boolean:
        setBoolean(key, value.toBool());
        break;
    case SettingType::integer:
        setInteger(key, value.toLongLong());
        break;
    case SettingType::text:
        setString(key, value.toString());
        break;
    }
}

bool SettingsStore::booleanValue(const SettingKey &key) const
{
    return value(key, SettingReader::direct).value_or(false).toBool();
}

QString SettingsStore::textValue(const SettingKey &key, SettingReader reader) const
{
    return value(key, reader).value_or(QString()).toString();
}

std::optional<quint32> SettingsStore::unsignedValue(const SettingKey &key) const
{
    const std::optional<QVariant> stored = value(key, SettingReader::direct);
    if (!stored)
        return std::nullopt;
    const qint64 number = stored->toLongLong();
    // Values outside quint32 give nullopt rather than being truncated: -1 and 4294967296 are
    // rejected, while 4294967295 passes.
    if (number < 0 || number > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return static_cast<quint32>(number);
}

template<typename E> std::optional<E> SettingsStore::enumValue(const SettingKey &key) const
{
    return fromRaw<E>(textValue(key));
}

template<typename E> E SettingsStore::enumValueOrFallback(const SettingKey &key) const
{
    if (const std::optional<E> stored = enumValue<E>(key))
        return *stored;
    // The key's direct fallback text must name a valid value of E, because the result of fromRaw
    // is dereferenced without a check.
    return *fromRaw<E>(key.directFallback.toString());
}

bool SettingsStore::hasCompletedFirstRun() const
{
    return booleanValue(SettingsKeys::hasCompletedFirstRun);
}

void SettingsStore::setHasCompletedFirstRun(bool completed)
{
    setBoolean(SettingsKeys::hasCompletedFirstRun, completed);
}

SettingsHubTab SettingsStore::settingsHubTab() const
{
    return enumValueOrFallback<SettingsHubTab>(SettingsKeys::settingsHubTab);
}

void SettingsStore::setSettingsHubTab(SettingsHubTab tab)
{
    setString(SettingsKeys::settingsHubTab, rawValue(tab));
}

bool SettingsStore::checksTranslationResourcesOnLaunch() const
{
    return booleanValue(SettingsKeys::checksTranslationResourcesOnLaunch);
}

void SettingsStore::setChecksTranslationResourcesOnLaunch(bool checks)
{
    setBoolean(SettingsKeys::checksTranslationResourcesOnLaunch, checks);
}

TranslationProvider SettingsStore::translationProvider() const
{
    return enumValueOrFallback<TranslationProvider>(SettingsKeys::translationProvider);
}

void SettingsStore::setTranslationProvider(TranslationProvider provider)
{
    setString(SettingsKeys::translationProvider, rawValue(provider));
}

TranslationDirectionMode SettingsStore::translationDirectionMode() const
{
    return enumValueOrFallback<TranslationDirectionMode>(SettingsKeys::translationDirectionMode);
}

void SettingsStore::setTranslationDirectionMode(TranslationDirectionMode mode)
{
    setString(SettingsKeys::translationDirectionMode, rawValue(mode));
}

std::optional<CopyMode> SettingsStore::copyMode() const
{
    // Unlike the provider and direction, an unreadable or absent copy mode stays nullopt and is
    // left to the caller.
    return enumValue<CopyMode>(SettingsKeys::copyMode);
}

void SettingsStore::setCopyMode(CopyMode mode)
{
    setString(SettingsKeys::copyMode, rawValue(mode));
}

bool SettingsStore::autoPinResultAfterTranslation() const
{
    return booleanValue(SettingsKeys::autoPinResultAfterTranslation);
}

void SettingsStore::setAutoPinResultAfterTranslation(bool autoPin)
{
    setBoolean(SettingsKeys::autoPinResultAfterTranslation, autoPin);
}

OverlayDimLevel SettingsStore::overlayDimLevel(SettingReader reader) const
{
    const std::optional<QVariant> stored = value(SettingsKeys::overlayDimLevel, reader);
    // A missing value, or a number that DimLevels does not recognise, gives the standard level.
    const std::optional<OverlayDimLevel> level =
        stored ? DimLevels::fromRawValue(stored->toLongLong()) : std::nullopt;
    return level.value_or(OverlayDimLevel::standard);
}

void SettingsStore::setOverlayDimLevel(OverlayDimLevel level)
{
    setInteger(SettingsKeys::overlayDimLevel, DimLevels::rawValue(level));
}

QString SettingsStore::deepseekModel() const
{
    return textValue(SettingsKeys::deepseekModel);
}

void SettingsStore::setDeepseekModel(const QString &model)
{
    setString(SettingsKeys::deepseekModel, model);
}

QString SettingsStore::deepseekSystemPrompt() const
{
    return textValue(SettingsKeys::deepseekSystemPrompt);
}

void SettingsStore::setDeepseekSystemPrompt(const QString &prompt)
{
    setString(SettingsKeys::deepseekSystemPrompt, prompt);
}

QString SettingsStore::protectedTermsRaw() const
{
    return textValue(SettingsKeys::protectedTermsRaw);
}

void SettingsStore::setProtectedTermsRaw(const QString &terms)
{
    setString(SettingsKeys::protectedTermsRaw, terms);
}

QStringList SettingsStore::deepseekValidatedModels() const
{
    // The list is stored as a single text joined by newlines. Empty lines are skipped, so an empty
    // setting gives an empty list.
    return textValue(SettingsKeys::deepseekValidatedModels).split(u'\n', Qt::SkipEmptyParts);
}

void SettingsStore::setDeepseekValidatedModels(const QStringList &models)
{
    setString(SettingsKeys::deepseekValidatedModels, models.join(u'\n'));
}

std::optional<quint32> SettingsStore::hotkeyKeyCode() const
{
    return unsignedValue(SettingsKeys::hotkeyKeyCode);
}

void SettingsStore::setHotkeyKeyCode(quint32 keyCode)
{
    setInteger(SettingsKeys::hotkeyKeyCode, keyCode);
}

std::optional<quint32> SettingsStore::hotkeyModifiers() const
{
    return unsignedValue(SettingsKeys::hotkeyModifiers);
}

void SettingsStore::setHotkeyModifiers(quint32 modifiers)
{
    setInteger(SettingsKeys::hotkeyModifiers, modifiers);
}

QString SettingsStore::hotkeyDisplay() const
{
    return textValue(SettingsKeys::hotkeyDisplay);
}

void SettingsStore::setHotkeyDisplay(const QString &display)
{
    setString(SettingsKeys::hotkeyDisplay, display);
}

QString SettingsStore::legacyDeepSeekAPIKey() const
{
    return textValue(SettingsKeys::legacyDeepSeekAPIKey);
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    // The value lives in QSettings' memory immediately, so reads see it before it reaches the
    // disk; changed is emitted only after the write is scheduled.
    m_settings->setValue(key, value);
    scheduleWrite();
    Q_EMIT changed(key);
}

void SettingsStore::setInteger(const QString &key, qint64 value)
{
    m_settings->setValue(key, value);
    scheduleWrite();
    Q_EMIT changed(key);
}

void SettingsStore::setBoolean(const QString &key, bool value)
{
    m_settings->setValue(key, value);
    scheduleWrite();
    Q_EMIT changed(key);
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
    scheduleWrite();
    Q_EMIT changed(key);
}

void SettingsStore::scheduleWrite()
{
    // A timer that is already running will also flush this change, so it is only started when
    // idle.
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void SettingsStore::writePending()
{
    // The status is checked after each sync, so it reflects this flush.
    m_settings->sync();
    // A failed write keeps the changes in QSettings' memory, where every read finds them.
    if (m_settings->status() != QSettings::AccessError || m_writeFailureReported)
        return;
    // The flag is set before emitting, so a handler that changes settings again does not report
    // the same failure twice.
    m_writeFailureReported = true;
    Q_EMIT writeFailed(writeFailureReason(fileName()));
}

void SettingsStore::sync()
{
    // Flushes to the file at once, bypassing the timer and without failure reporting;
    // DeepSeekKeyStore uses it after removing the legacy key.
    m_settings->sync();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}
