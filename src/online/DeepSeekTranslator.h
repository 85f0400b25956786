#pragma once

#include "core/WorkflowTypes.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class Clock;
class QNetworkAccessManager;

// The whole text a line belongs to, and its reference translation.
struct DeepSeekTranslationContext {
    QString fullSourceText;
    QString fullTranslatedText;
};

// The client's own failures, each with the text the user sees.
class DeepSeekTranslationError
{
public:
    enum class Kind { missingAPIKey, missingModel, invalidResponse, emptyResult, apiFailure };

    static DeepSeekTranslationError missingAPIKey() { return DeepSeekTranslationError(Kind::missingAPIKey); }
    static DeepSeekTranslationError missingModel() { return DeepSeekTranslationError(Kind::missingModel); }
    static DeepSeekTranslationError invalidResponse()
    {
        return DeepSeekTranslationError(Kind::invalidResponse);
    }
    static DeepSeekTranslationError emptyResult() { return DeepSeekTranslationError(Kind::emptyResult); }
    static DeepSeekTranslationError apiFailure(QString message)
    {
        return DeepSeekTranslationError(Kind::apiFailure, std::move(message));
    }

    Kind kind() const { return m_kind; }
    // The service's message; only apiFailure carries one.
    const QString &message() const { return m_message; }
    QString errorDescription() const;

    bool operator==(const DeepSeekTranslationError &) const = default;

private:
    explicit DeepSeekTranslationError(Kind kind, QString message = {})
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    QString m_message;
};

// Why a call failed: the client's own error, or the transport or the reply's decoding,
// which are passed on as the platform describes them.
struct DeepSeekFailure {
    enum class Source { client, transport, decoding };

    Source source = Source::client;
    std::optional<DeepSeekTranslationError> clientError;
    // Set for transport failures; NoError otherwise.
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    // What Qt's network layer says of a transport or decoding failure.
    QString localizedDescription;

    // What callers show: the client's description when it is the client's error,
    // otherwise Qt's.
    QString message() const;

    static DeepSeekFailure client(DeepSeekTranslationError error);
    static DeepSeekFailure transport(QNetworkReply::NetworkError error, QString description);
    static DeepSeekFailure decoding(QString description);
};

// A call's outcome: the value or the failure, never both.
template<typename T> class DeepSeekResult
{
public:
    DeepSeekResult(T value)
        : m_value(std::move(value))
    {
    }
    DeepSeekResult(DeepSeekFailure failure)
        : m_failure(std::move(failure))
    {
    }
    DeepSeekResult(DeepSeekTranslationError error)
        : m_failure(DeepSeekFailure::client(std::move(error)))
    {
    }

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    const DeepSeekFailure &failure() const { return *m_failure; }

private:
    std::optional<T> m_value;
    std::optional<DeepSeekFailure> m_failure;
};

// A small client of the DeepSeek chat-completions service. It reads no settings and keeps
// no state between calls; key, model and prompt come from the caller. Copies share the
// network session and the clock the time-out runs on, which outlives every call. Main
// thread only.
class DeepSeekTranslator
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{60000};
    // A chat reply or a model list is a few kilobytes; anything this large is not one.
    static constexpr qint64 maximumReplySize = 4 * 1024 * 1024;

    // `session` null means the application's shared session; an empty `baseUrl` means
    // defaultBaseUrl().
    explicit DeepSeekTranslator(Clock &clock, QNetworkAccessManager *session = nullptr, QUrl baseUrl = {});

    // The public API, or QUORVANE_DEEPSEEK_BASE_URL when it names an HTTPS address or a
    // loopback host: the key must never travel in clear to another machine.
    static QUrl defaultBaseUrl();
    static QNetworkAccessManager *sharedSession();

    const QUrl &baseUrl() const { return m_baseUrl; }
    // Idle time after which a request is given up.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    QCoro::Task<DeepSeekResult<QString>> translate(QString text, TranslationDirectionMode direction,
                                                   QString apiKey, QString model, QString systemPrompt,
                                                   std::optional<DeepSeekTranslationContext> context) const;
    // Identifiers that begin with "deepseek", sorted.
    QCoro::Task<DeepSeekResult<QStringList>> fetchModels(QString apiKey) const;

    // Sent when the caller's prompt is blank; also what the prompt editor shows while no
    // prompt is stored.
    static const QString &builtInSystemPrompt();
    static QString buildSystemPrompt(const QString &base,
                                     const std::optional<DeepSeekTranslationContext> &context);
    static QString buildUserPrompt(const QString &text, TranslationDirectionMode direction,
                                   const std::optional<DeepSeekTranslationContext> &context);
    // The chat request body, keys in the order the service documents them.
    static QByteArray encodeChatRequest(const QString &model, const QString &systemContent,
                                        const QString &userContent);

private:
    Clock *m_clock;
    QPointer<QNetworkAccessManager> m_session;
    QUrl m_baseUrl;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};
