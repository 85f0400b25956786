#pragma once

#include <QString>

#include <optional>

// A password store for one service. Calls are synchronous: the store is touched only
// when a key is first read, saved or migrated, never while painting.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // The stored text; nullopt when there is no item or the store cannot be reached.
    // `unavailable`, when given, tells the second case from the first.
    virtual std::optional<QString> read(const QString &account, bool *unavailable = nullptr) = 0;
    // true when the item now holds the text.
    virtual bool write(const QString &account, const QString &secret) = 0;
    // true when no item is left.
    virtual bool remove(const QString &account) = 0;
};

// The desktop's Secret Service through QtKeychain, never with the plaintext fallback.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service, int timeoutMs = 10000);
    std::optional<QString> read(const QString &account, bool *unavailable = nullptr) override;
    bool write(const QString &account, const QString &secret) override;
    bool remove(const QString &account) override;

private:
    QString m_service;
    int m_timeoutMs;
};
