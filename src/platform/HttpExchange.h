#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class Clock;
class QNetworkAccessManager;
class QNetworkRequest;

// The one way the translation clients talk HTTP: the address joining, the limits and the
// redirect rule are the same for both; what a failure means stays with each client.
namespace Http {

// `base` with `path` appended to whatever path it already has (trailing slashes dropped).
QUrl endpoint(const QUrl &base, const QString &path);

// "localhost" or a loopback address.
bool isLoopbackHost(const QString &host);

// Sends requests for loopback hosts past any proxy; others go the way the application's
// proxy settings say. A desktop proxy meant for the internet cannot reach this machine's
// services.
void bypassProxyForLoopback(QNetworkAccessManager &network);

struct Limits {
    enum class Clock {
        // The time-out counts from the last byte that moved.
        idle,
        // The time-out counts from the start: the whole exchange must finish within it.
        whole,
    };
    std::chrono::milliseconds timeout;
    Clock clock = Clock::idle;
    // A reply larger than this is aborted as soon as it shows.
    qint64 maxReplyBytes = 0;
};

// What came back, as facts: each client decides what they mean.
struct Reply {
    bool timedOut = false;
    bool tooLarge = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // The HTTP status, when the service answered with one.
    std::optional<int> status;
    // Empty when the reply was too large.
    QByteArray body;
};

// Sends `request` (GET when `verb` is "GET", else POST with `body`). Redirects are followed
// only on the same origin: a client's key header must never travel to another host.
// The time-out runs on `clock`, which must outlive the exchange.
// A manager gone before the call yields a reply with UnknownNetworkError.
QCoro::Task<Reply> exchange(Clock &clock, QPointer<QNetworkAccessManager> network, QNetworkRequest request,
                            QByteArray verb, QByteArray body, Limits limits);

} // namespace Http
