#pragma once

#include <QString>

#include <optional>

class SecretStore;
class SettingsStore;

// The DeepSeek API key lives in the Secret Service (service "Quorvane", item
// `deepseekAPIKey`), never in the settings file. The key is read from the keychain
// once and then kept in memory, so loadKey() is cheap enough for every repaint.
class DeepSeekKeyStore
{
public:
    static QString loadKey();
    static void saveKey(const QString &key);
    // After a read that found the keychain unavailable (locked or not yet running at
    // login), the next loadKey() asks it again; a legacy value whose move into the
    // keychain failed is moved again. Called where the user acts, never from a repaint.
    static void retryIfUnavailable();

    static inline const QString account = QStringLiteral("deepseekAPIKey");
    static inline const QString service = QStringLiteral("Quorvane");

    // Tests hand in their own secret store and settings; nullptr restores the real ones.
    // Either call forgets the key held in memory.
    static void setBackends(SecretStore *secrets, SettingsStore *settings);
    static void forgetCachedKey();

private:
    static SecretStore &secrets();
    static SettingsStore &settings();
};
