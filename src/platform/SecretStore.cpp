#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A job is the Secret Service's reply address: it goes only after it has reported, and
// then later, since it is still delivering its report when the caller resumes. A job that
// never reports (the application quits first) is never freed.
struct DeleteLater {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
template<typename JobType> using OwnedJob = std::unique_ptr<JobType, DeleteLater>;

// Starts `job` and resumes once it has reported, however late that is.
QCoro::Task<> finished(QKeychain::Job &job)
{
    // The job's own deletion after it reports could come before a queued report reaches
    // the caller (anything that sends the deferred deletions first); the caller owns it.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    // Listening before the start, so no report can slip past.
    QCoro::Task<QKeychain::Job *> report = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(report);
}

QString failureText(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return {};
    case QKeychain::NoBackendAvailable:
        return u"没有找到可用的系统钥匙环服务。"_s;
    case QKeychain::AccessDeniedByUser:
        return u"钥匙环的访问请求被拒绝了。"_s;
    case QKeychain::AccessDenied:
        return u"没有访问钥匙环的权限，钥匙环可能仍处于锁定状态。"_s;
    case QKeychain::CouldNotDeleteEntry:
        return u"钥匙环没有删除原来的 Key。"_s;
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return u"系统钥匙环服务不可用或出错。"_s;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<SecretRead> KeychainSecretStore::read(QString account)
{
    const OwnedJob<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(account);
    co_await finished(*job);
    if (job->error() == QKeychain::NoError)
        co_return SecretRead{job->textData(), false};
    co_return SecretRead{std::nullopt, job->error() != QKeychain::EntryNotFound};
}

QCoro::Task<SecretChange> KeychainSecretStore::write(QString account, QString secret)
{
    const OwnedJob<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(account);
    job->setTextData(secret);
    co_await finished(*job);
    co_return SecretChange{failureText(job->error())};
}

QCoro::Task<SecretChange> KeychainSecretStore::remove(QString account)
{
    const OwnedJob<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(account);
    co_await finished(*job);
    // An item that was never there is as removed as one that went.
    co_return SecretChange{failureText(job->error())};
}
