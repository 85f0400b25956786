/*
 * Wraps one INI-format QSettings file behind typed readers and writers. Each reader checks that
 * the key is present, then converts whatever QVariant the file or an earlier write produced. Each
 * writer stores through QSettings and then emits changed with the key. The process-wide instance
 * comes from shared(); any other instance owns a file of its own.
 */
#include "settings/SettingsStore.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

SettingsStore &SettingsStore::shared()
{
    // ~/.config/Quorvane/Quorvane.conf, whatever the application object is called.
    static SettingsStore *store = new SettingsStore(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Quorvane/Quorvane.conf"_s, nullptr);
    return *store;
}

SettingsStore::SettingsStore(const QString &fileName, QObject *parent)
    : SettingsStore(std::make_unique<QSettings>(fileName, QSettings::IniFormat), parent)
{
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QVariant SettingsStore::value(const QString &key) const
{
    return m_settings->value(key);
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    const QVariant v = value(key);
    // A list written by hand (a=1,2) is not text the application wrote.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',');
    return v.toString();
}

std::optional<qint64> SettingsStore::integer(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    const QVariant v = value(key);
    switch (v.typeId()) {
    // A value written in this process keeps its numeric type and is returned as it is.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::QString: {
        bool ok = false;
        // Example: " 7" trims to "7" and gives 7. "4.5" or "7x" fail to parse and give nullopt, as
        // does a value of any type not listed here, such as a double.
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
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Case and surrounding spaces are ignored: " Yes" reads true, while "2" gives nullopt.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return std::nullopt;
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    // The signal follows the write, so a slot that reads the key back sees the new value.
    Q_EMIT changed(key);
}

void SettingsStore::setInteger(const QString &key, qint64 value)
{
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

void SettingsStore::setBoolean(const QString &key, bool value)
{
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
    // Emitted even when the key was not present.
    Q_EMIT changed(key);
}

void SettingsStore::sync()
{
    m_settings->sync();
}

QString SettingsStore::fileName() const
{
    return m_settings->fileName();
}
