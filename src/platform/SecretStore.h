#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// What the store answered for one item.
struct SecretRead {
    // The stored text; nullopt when there is no item or the store could not be reached.
    std::optional<QString> text;
    // The store could not be reached (not running, locked, refused) rather than holding
    // no item.
    bool unavailable = false;
};

// What the store answered for a change of one item.
struct SecretChange {
    // Why the item could not be changed, in words the user reads; empty when it was.
    QString failure;

    bool ok() const { return failure.isEmpty(); }
};

// A password store for one service. Every call answers later, on the main thread: the
// store behind it may take as long as the user leaves an unlock prompt open, and nothing
// may wait for it meanwhile.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<SecretRead> read(QString account) = 0;
    // Succeeds when the item now holds the text.
    virtual QCoro::Task<SecretChange> write(QString account, QString secret) = 0;
    // Succeeds when no item is left.
    virtual QCoro::Task<SecretChange> remove(QString account) = 0;
};

// The desktop's Secret Service through QtKeychain, never with the plaintext fallback.
// A call may outlive the store: each one keeps what it needs.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service);
    QCoro::Task<SecretRead> read(QString account) override;
    QCoro::Task<SecretChange> write(QString account, QString secret) override;
    QCoro::Task<SecretChange> remove(QString account) override;

private:
    QString m_service;
};
