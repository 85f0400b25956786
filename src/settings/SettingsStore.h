#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The settings keys. Readers apply their own fallbacks (see the typed readers below and
// the parts that read a key); nothing registers defaults.
namespace SettingsKeys {
inline const QString hasCompletedFirstRun = QStringLiteral("hasCompletedFirstRun");
inline const QString settingsHubTab = QStringLiteral("settingsHubTab");
inline const QString checksTranslationResourcesOnLaunch = QStringLiteral("checksTranslationResourcesOnLaunch");
inline const QString translationProvider = QStringLiteral("translationProvider");
inline const QString translationDirectionMode = QStringLiteral("translationDirectionMode");
inline const QString copyMode = QStringLiteral("copyMode");
inline const QString autoPinResultAfterTranslation = QStringLiteral("autoPinResultAfterTranslation");
inline const QString overlayDimLevel = QStringLiteral("overlayDimLevel");
inline const QString deepseekModel = QStringLiteral("deepseekModel");
inline const QString deepseekSystemPrompt = QStringLiteral("deepseekSystemPrompt");
inline const QString protectedTermsRaw = QStringLiteral("protectedTermsRaw");
// The models the last successful key validation listed, one per line, so a model chosen
// from them survives the preferences page being opened again.
inline const QString deepseekValidatedModels = QStringLiteral("deepseekValidatedModels");
inline const QString hotkeyKeyCode = QStringLiteral("hotkeyKeyCode");
inline const QString hotkeyModifiers = QStringLiteral("hotkeyModifiers");
inline const QString hotkeyDisplay = QStringLiteral("hotkeyDisplay");
// Legacy place of the API key; read once and moved into the keychain.
inline const QString legacyDeepSeekAPIKey = QStringLiteral("deepseekAPIKey");
} // namespace SettingsKeys

// The user's settings file (~/.config/Quorvane/Quorvane.conf). Values come back from a
// new process as strings, so integers and Booleans are parsed here, in one place.
// Every read goes to QSettings at the moment it is asked, so a reader always sees the
// latest write; every write emits `changed` with its key.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    static SettingsStore &shared();

    // A store over a file of its own; used by tests and tools.
    explicit SettingsStore(const QString &fileName, QObject *parent = nullptr);

    bool contains(const QString &key) const;
    // nullopt when absent.
    std::optional<QString> string(const QString &key) const;
    // nullopt when absent or not a whole number ("42", " 7", 42).
    std::optional<qint64> integer(const QString &key) const;
    // nullopt when absent or not a Boolean ("true"/"false", "1"/"0", "yes"/"no").
    std::optional<bool> boolean(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setInteger(const QString &key, qint64 value);
    void setBoolean(const QString &key, bool value);
    void remove(const QString &key);

    // Writes the file now; QSettings otherwise writes it lazily.
    void sync();
    QString fileName() const;

Q_SIGNALS:
    void changed(const QString &key);

private:
    SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent);
    QVariant value(const QString &key) const;

    std::unique_ptr<QSettings> m_settings;
};
