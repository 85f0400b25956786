#pragma once

// A test's own look at the keyring, and at a key store over it: each call runs the event
// loop until the Secret Service has answered, so a check reads in one line.

#include "platform/SecretStore.h"
#include "settings_store/DeepSeekKeyStore.h"

#include "support/PendingTask.h"

#include <optional>

namespace KeyringCalls {

// The item's text; nullopt when there is none or the keyring did not answer.
inline std::optional<QString> read(SecretStore &store, const QString &account)
{
    PendingTask<SecretRead> call(store.read(account));
    return call.wait(20000) ? call.result().text : std::nullopt;
}

inline bool write(SecretStore &store, const QString &account, const QString &secret)
{
    PendingTask<SecretChange> call(store.write(account, secret));
    return call.wait(20000) && call.result().ok();
}

inline bool remove(SecretStore &store, const QString &account)
{
    PendingTask<SecretChange> call(store.remove(account));
    return call.wait(20000) && call.result().ok();
}

// The store's key once the keyring has answered its read.
inline QString keyWhenRead(DeepSeekKeyStore &keys)
{
    PendingTask<QString> read(keys.keyWhenRead());
    return read.wait(20000) ? read.result() : QStringLiteral("(no answer)");
}

// Until the keyring has answered every write the store handed it.
inline bool settle(DeepSeekKeyStore &keys)
{
    PendingTask<void> writes(keys.finishWriting(std::chrono::seconds(20)));
    return writes.wait(30000) && !keys.isWriting();
}

} // namespace KeyringCalls
