#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace {

// Runs a keychain job to its end. A job that never finishes (a daemon that hangs)
// counts as failed after the time-out.
bool runJob(QKeychain::Job &job, int timeoutMs)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && job.error() == QKeychain::NoError;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : m_service(std::move(service))
    , m_timeoutMs(timeoutMs)
{
}

std::optional<QString> KeychainSecretStore::read(const QString &account, bool *unavailable)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(account);
    const bool ok = runJob(job, m_timeoutMs);
    if (unavailable)
        *unavailable = !ok && job.error() != QKeychain::EntryNotFound;
    if (!ok)
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString &account, const QString &secret)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(account);
    job.setTextData(secret);
    return runJob(job, m_timeoutMs);
}

bool KeychainSecretStore::remove(const QString &account)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(account);
    if (runJob(job, m_timeoutMs))
        return true;
    return job.error() == QKeychain::EntryNotFound;
}
