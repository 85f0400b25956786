#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <optional>

enum class TranslationProvider;
enum class TranslationDirectionMode;
enum class CopyMode;
enum class OverlayDimLevel;
enum class SettingsHubTab;

// How a key's value is kept in the file: "true"/"false", a whole number, or text.
enum class SettingType { boolean, integer, text };

// Who is reading a key, which decides the value an absent key reads as: a control or
// view bound to the key, or code that reads it directly when it acts.
enum class SettingReader { direct, bound };

// One settings key: its name in the file, how its value is kept, and what each kind of
// reader uses while the key is absent. Nothing registers these fallbacks; every read
// applies its own, so an absent key stays absent.
struct SettingKey {
    SettingKey(QString keyName, SettingType keyType, const QVariant &fallback)
        : SettingKey(std::move(keyName), keyType, fallback, fallback)
    {
    }
    SettingKey(QString keyName, SettingType keyType, QVariant bound, QVariant direct)
        : name(std::move(keyName))
        , type(keyType)
        , boundFallback(std::move(bound))
        , directFallback(std::move(direct))
    {
    }

    const QVariant &fallback(SettingReader reader) const
    {
        return reader == SettingReader::bound ? boundFallback : directFallback;
    }
    // Signals, bindings and raw reads name a key by its text.
    operator const QString &() const noexcept { return name; }

    QString name;
    SettingType type;
    QVariant boundFallback;
    QVariant directFallback;
};

// Every key the application keeps, each with its readers' fallbacks. Enumerations are
// kept as their raw values; a text that is none reads as the fallback's case, except
// where a key says otherwise.
namespace SettingsKeys {
inline const SettingKey hasCompletedFirstRun{QStringLiteral("hasCompletedFirstRun"), SettingType::boolean,
                                             false};
// A text that is no tab's raw value shows the preferences page too.
inline const SettingKey settingsHubTab{QStringLiteral("settingsHubTab"), SettingType::text,
                                       QStringLiteral("preferences")};
// Absent, the launch check runs; any stored value counts by its Boolean reading.
inline const SettingKey checksTranslationResourcesOnLaunch{
    QStringLiteral("checksTranslationResourcesOnLaunch"), SettingType::boolean, true};
inline const SettingKey translationProvider{QStringLiteral("translationProvider"), SettingType::text,
                                            QStringLiteral("apple")};
inline const SettingKey translationDirectionMode{QStringLiteral("translationDirectionMode"),
                                                 SettingType::text, QStringLiteral("auto")};
// A text that is no mode's raw value copies nothing.
inline const SettingKey copyMode{QStringLiteral("copyMode"), SettingType::text, QStringLiteral("off")};
inline const SettingKey autoPinResultAfterTranslation{QStringLiteral("autoPinResultAfterTranslation"),
                                                      SettingType::boolean, false};
// The picker and the result overlay read an absent level as 3, the selection overlay as
// 0; every value outside 1 to 5 is `standard`, so both end at the same level.
inline const SettingKey overlayDimLevel{QStringLiteral("overlayDimLevel"), SettingType::integer, 3, 0};
inline const SettingKey deepseekModel{QStringLiteral("deepseekModel"), SettingType::text,
                                      QStringLiteral("deepseek-v4-flash")};
// The editor shows the online engine's built-in prompt; the workflow sends the empty
// text, which the engine replaces by that same prompt.
inline const SettingKey deepseekSystemPrompt{
    QStringLiteral("deepseekSystemPrompt"), SettingType::text,
    QStringLiteral("你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。"), QString()};
// One term per line. While the key is absent the workflow protects the same five terms
// that the editor shows, so what the page lists is what is in effect.
inline const SettingKey protectedTermsRaw{QStringLiteral("protectedTermsRaw"), SettingType::text,
                                          QStringLiteral("Codex\nDeepSeek\nGitHub\nPDF\nOCR")};
// The models the last successful key validation listed, one per line, so a model chosen
// from them survives the preferences page being opened again.
inline const SettingKey deepseekValidatedModels{QStringLiteral("deepseekValidatedModels"), SettingType::text,
                                                QString()};
// Written only by the hotkey manager, which seeds them at start.
inline const SettingKey hotkeyKeyCode{QStringLiteral("hotkeyKeyCode"), SettingType::integer, 0};
inline const SettingKey hotkeyModifiers{QStringLiteral("hotkeyModifiers"), SettingType::integer, 0};
inline const SettingKey hotkeyDisplay{QStringLiteral("hotkeyDisplay"), SettingType::text,
                                      QStringLiteral("Option+Control+2")};
// Legacy place of the API key; read once and moved into the keychain.
inline const SettingKey legacyDeepSeekAPIKey{QStringLiteral("deepseekAPIKey"), SettingType::text, QString()};
} // namespace SettingsKeys

// The user's settings file (~/.config/Quorvane/Quorvane.conf). Values come back from a
// new process as strings, so every value is parsed here, in one place, as its key
// declares. Every read goes to QSettings at the moment it is asked, so a reader always
// sees the latest write; every write emits `changed` with its key.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    // The user's settings file ($XDG_CONFIG_HOME honoured). The application makes its one
    // store over it at start-up and hands that store to whatever reads or writes settings.
    static QString defaultFileName();

    // A store over `fileName`; tests and tools keep theirs over files of their own.
    explicit SettingsStore(const QString &fileName, QObject *parent = nullptr);

    bool hasCompletedFirstRun() const;
    void setHasCompletedFirstRun(bool completed);
    SettingsHubTab settingsHubTab() const;
    void setSettingsHubTab(SettingsHubTab tab);
    bool checksTranslationResourcesOnLaunch() const;
    void setChecksTranslationResourcesOnLaunch(bool checks);
    TranslationProvider translationProvider() const;
    void setTranslationProvider(TranslationProvider provider);
    TranslationDirectionMode translationDirectionMode() const;
    void setTranslationDirectionMode(TranslationDirectionMode mode);
    // nullopt for a stored text that is no mode.
    std::optional<CopyMode> copyMode() const;
    void setCopyMode(CopyMode mode);
    bool autoPinResultAfterTranslation() const;
    void setAutoPinResultAfterTranslation(bool autoPin);
    OverlayDimLevel overlayDimLevel(SettingReader reader = SettingReader::direct) const;
    void setOverlayDimLevel(OverlayDimLevel level);
    QString deepseekModel() const;
    void setDeepseekModel(const QString &model);
    QString deepseekSystemPrompt() const;
    void setDeepseekSystemPrompt(const QString &prompt);
    QString protectedTermsRaw() const;
    void setProtectedTermsRaw(const QString &terms);
    QStringList deepseekValidatedModels() const;
    void setDeepseekValidatedModels(const QStringList &models);
    // nullopt for a value that is no unsigned 32-bit number.
    std::optional<quint32> hotkeyKeyCode() const;
    std::optional<quint32> hotkeyModifiers() const;
    void setHotkeyKeyCode(quint32 keyCode);
    void setHotkeyModifiers(quint32 modifiers);
    QString hotkeyDisplay() const;
    void setHotkeyDisplay(const QString &display);
    QString legacyDeepSeekAPIKey() const;

    // A key's value as `reader` sees it, typed as the key declares (bool, qint64 or
    // QString): the reader's fallback while absent, false for a Boolean that reads as
    // none, nullopt for a stored integer that is no whole number.
    std::optional<QVariant> value(const SettingKey &key, SettingReader reader) const;
    // Writes `value` as the key declares its type.
    void setValue(const SettingKey &key, const QVariant &value);

    // Raw access by key: presence, removal, and values as the file holds them (tests
    // write hand-made values this way).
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
    // The file could not be written after a change: the values live on in memory for as
    // long as the store does, and are lost at exit. Emitted once, on the first failure,
    // from the event loop; `reason` says why in the user's words.
    void writeFailed(const QString &reason);

private:
    SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent);
    QVariant storedValue(const QString &key) const;
    bool booleanValue(const SettingKey &key) const;
    QString textValue(const SettingKey &key, SettingReader reader = SettingReader::direct) const;
    std::optional<quint32> unsignedValue(const SettingKey &key) const;
    template<typename E> std::optional<E> enumValue(const SettingKey &key) const;
    template<typename E> E enumValueOrFallback(const SettingKey &key) const;
    // After a change: writes the file once the event loop runs again, so a burst of
    // changes is one write, and reports the first write that fails.
    void scheduleWrite();
    void writePending();

    std::unique_ptr<QSettings> m_settings;
    // A timer rather than a posted call: a modal alert opened by a failure then still lets
    // the calls already posted run.
    QTimer m_writeTimer;
    bool m_writeFailureReported = false;
};
