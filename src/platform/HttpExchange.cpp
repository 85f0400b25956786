#include "platform/HttpExchange.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace Http {

namespace {

class LoopbackBypass : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (isLoopbackHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return QNetworkProxyFactory::proxyForQuery(query);
    }
};

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

QUrl endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

bool isLoopbackHost(const QString &host)
{
    return host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

void bypassProxyForLoopback(QNetworkAccessManager &network)
{
    network.setProxyFactory(new LoopbackBypass);
}

QCoro::Task<Reply> exchange(QPointer<QNetworkAccessManager> network, QNetworkRequest request, QByteArray verb,
                            QByteArray body, Limits limits)
{
    if (!network)
        co_return Reply{false, false, QNetworkReply::UnknownNetworkError, {}, std::nullopt, {}};

    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (limits.clock == Limits::Clock::idle)
        request.setTransferTimeout(int(limits.timeout.count()));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(verb == "GET" ? network->get(request)
                                                                    : network->post(request, body));
    QNetworkReply *raw = reply.get();

    // Shared with the handlers below, which may outlive this frame until the reply is gone.
    struct Watch {
        bool timedOut = false;
        bool tooLarge = false;
    };
    auto watch = std::make_shared<Watch>();
    const qint64 cap = limits.maxReplyBytes;
    // A reply of many megabytes is no reply of these services; stop reading it at once
    // instead of holding it in memory.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [watch, raw, cap](qint64 received, qint64 total) {
        if (!watch->tooLarge && (received > cap || total > cap)) {
            watch->tooLarge = true;
            raw->abort();
        }
    });
    if (limits.clock == Limits::Clock::whole) {
        auto *deadline = new QTimer(raw);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, raw, [watch, raw] {
            watch->timedOut = true;
            raw->abort();
        });
        deadline->start(limits.timeout);
    }

    co_await raw;

    Reply out;
    out.error = raw->error();
    out.errorString = raw->errorString();
    // The transfer time-out cancels the reply; nothing else here does but the two
    // watches above.
    out.timedOut = watch->timedOut
        || (!watch->tooLarge
            && (out.error == QNetworkReply::OperationCanceledError || out.error == QNetworkReply::TimeoutError));
    if (const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid())
        out.status = status.toInt();
    // An aborted reply is closed; what it held is of no use.
    if (!watch->tooLarge && raw->isOpen())
        out.body = raw->readAll();
    out.tooLarge = watch->tooLarge || out.body.size() > cap;
    if (out.tooLarge)
        out.body.clear();
    co_return out;
}

} // namespace Http
