#include "platform/HttpExchange.h"

#include "platform/Clock.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>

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

// Shared with the reply's handlers, which may outlive the exchange until the reply is gone.
struct Watch {
    bool timedOut = false;
    bool tooLarge = false;
    // Where the time-out counts from: the start, or the last byte that moved.
    Clock::TimePoint counted;
};

// Gives the reply up once the time-out has run from `watch->counted`; while bytes keep
// moving the count restarts, so it looks again when the new time is up.
void watchDeadline(Clock &clock, QNetworkReply *reply, std::shared_ptr<Watch> watch, Clock::Duration timeout)
{
    if (reply->isFinished())
        return;
    const Clock::TimePoint due = watch->counted + timeout;
    const Clock::TimePoint now = clock.now();
    if (now < due) {
        clock.callAfter(std::chrono::ceil<Clock::Duration>(due - now), reply,
                        [&clock, reply, watch, timeout] { watchDeadline(clock, reply, watch, timeout); });
        return;
    }
    watch->timedOut = true;
    reply->abort();
}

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

QCoro::Task<Reply> exchange(Clock &clock, QPointer<QNetworkAccessManager> network, QNetworkRequest request,
                            QByteArray verb, QByteArray body, Limits limits)
{
    if (!network)
        co_return Reply{false, false, QNetworkReply::UnknownNetworkError, {}, std::nullopt, {}};

    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(verb == "GET" ? network->get(request)
                                                                    : network->post(request, body));
    QNetworkReply *raw = reply.get();

    auto watch = std::make_shared<Watch>();
    watch->counted = clock.now();
    const qint64 cap = limits.maxReplyBytes;
    const bool idle = limits.clock == Limits::Clock::idle;
    // A reply of many megabytes is no reply of these services; stop reading it at once
    // instead of holding it in memory.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [watch, raw, cap, idle, &clock](qint64 received, qint64 total) {
                         if (idle)
                             watch->counted = clock.now();
                         if (!watch->tooLarge && (received > cap || total > cap)) {
                             watch->tooLarge = true;
                             raw->abort();
                         }
                     });
    if (idle) {
        const auto moved = [watch, &clock] { watch->counted = clock.now(); };
        // Qt spaces its progress signals out; a byte read shows at once as readyRead.
        QObject::connect(raw, &QNetworkReply::readyRead, raw, moved);
        QObject::connect(raw, &QNetworkReply::uploadProgress, raw, moved);
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, moved);
    }
    watchDeadline(clock, raw, watch, limits.timeout);

    co_await raw;

    Reply out;
    out.error = raw->error();
    out.errorString = raw->errorString();
    // Nothing here cancels a reply but the two watches above.
    out.timedOut = watch->timedOut
        || (!watch->tooLarge
            && (out.error == QNetworkReply::OperationCanceledError
                || out.error == QNetworkReply::TimeoutError));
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
