#pragma once

// A loopback stand-in for the DeepSeek service: it records every request and answers
// from a queue of scripted replies, including the misbehaving ones (slow, silent, huge,
// truncated). Listens on 127.0.0.1 on a free port.

#include "support/PendingTask.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

struct StubRequest {
    QByteArray method;
    QString path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (case-insensitive name); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // The "content" of message `index` of a chat request body ({} when absent).
    QString messageContent(int index) const;
    // The text the user message asks to translate: what follows its last label.
    QString askedText() const;
};

struct StubReply {
    enum class Kind {
        complete, // status and body, after `delayMs`
        never, // accepts the request and never answers
        huge, // a body of `hugeSize` bytes
        truncated, // announces the whole body, sends the first half, closes
    };

    Kind kind = Kind::complete;
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/json");
    int delayMs = 0;
    qint64 hugeSize = 0;
    bool announceLength = true; // huge: whether Content-Length is sent
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    bool heldUntilReleased = false; // kept back until DeepSeekStub::releaseHeld()

    // A chat reply whose first choice says `content`.
    static StubReply chat(const QString &content);
    static StubReply json(int status, const QByteArray &body);
    // The service's error reply with `message`.
    static StubReply error(int status, const QString &message);
    static StubReply models(const QStringList &ids);
    static StubReply never();
    static StubReply huge(qint64 size, bool announceLength);
    static StubReply truncated(const QByteArray &body);
    static StubReply redirect(int status, const QUrl &location);
    StubReply delayed(int ms) const;
    // This reply, answered only when the test calls releaseHeld().
    StubReply held() const;
};

class DeepSeekStub : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit DeepSeekStub(QObject *parent = nullptr);
    ~DeepSeekStub() override;

    QUrl baseUrl() const;
    // Replies are used in order, one per request; with the queue empty the stub answers
    // 500 with an error message, so a missing reply shows as a failure.
    void enqueue(const StubReply &reply);
    // When set, answers requests instead of the queue.
    void setResponder(std::function<StubReply(const StubRequest &)> responder);

    // Answers every held request, in the order they came.
    void releaseHeld();
    qsizetype heldCount() const { return m_pending.size(); }

    const QList<StubRequest> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answer(QPointer<QTcpSocket> socket, const StubReply &reply);

    quint16 m_port = 0;
    QList<StubReply> m_queue;
    std::function<StubReply(const StubRequest &)> m_responder;
    QList<StubRequest> m_requests;
    // Sockets held open by silent replies, closed when the stub goes.
    QList<QPointer<QTcpSocket>> m_held;
    QList<QPair<QPointer<QTcpSocket>, StubReply>> m_pending;
};

// Runs the event loop until `task` finishes or `timeoutMs` passes, so a client that never
// gives up fails the test instead of hanging it. nullopt (or false) on time-out.
template<typename T> std::optional<T> waitForTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    PendingTask<T> pending(std::move(task));
    if (!pending.wait(timeoutMs))
        return std::nullopt;
    return pending.result();
}

inline bool waitForTask(QCoro::Task<> task, int timeoutMs = 10000)
{
    return PendingTask<void>(std::move(task)).wait(timeoutMs);
}
