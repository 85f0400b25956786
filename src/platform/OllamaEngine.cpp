/*
 * Drives a local chat-model translation service over HTTP with JSON bodies. An engine holds one
 * shared Client (clock, options, network manager), and each session and each request coroutine
 * keeps its own shared_ptr to it, so a request can finish after the engine or session is gone.
 * Preparing a session lists the service's models and pulls the configured model when it is
 * missing. Translating sends a system prompt plus the text to the chat endpoint and takes
 * message.content from the reply. Every request passes through one exchange helper, which turns
 * time-outs, oversized replies and error statuses into Error values of distinct kinds.
 */
#include "platform/OllamaEngine.h"

#include "platform/HttpExchange.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

using namespace Qt::StringLiterals;

namespace LocalTranslation {

// Keeps together everything a request needs, behind a shared_ptr, so the network manager lives as
// long as any request that uses it.
class OllamaEngine::Client
{
public:
    Client(Clock &timing, Options chosen)
        : clock(timing)
        , options(std::move(chosen))
    {
        // The service sits on this machine (or where the user pointed it); a desktop
        // proxy meant for the internet must not sit in between.
        network.setProxy(QNetworkProxy::NoProxy);
    }

    // Held by reference: the Clock must outlive every Client, including one kept alive by an
    // unfinished request.
    Clock &clock;
    Options options;
    QNetworkAccessManager network;
};

namespace {

using ClientPtr = std::shared_ptr<OllamaEngine::Client>;

// answered and status are filled even on failure, so callers can tell a refusal from an
// unreachable service. body is empty when the reply was too large.
struct HttpOutcome {
    // The service answered with an HTTP status (any status).
    bool answered = false;
    int status = 0;
    QByteArray body;
    // Set when the exchange failed: no answer, an error status, a time-out, a reply too large.
    std::optional<Error> failure;
};

// What the service said went wrong, when it said it in its usual {"error": "..."} form.
QString serviceErrorText(const QByteArray &body)
{
    // Anything other than a JSON object with a string "error" field gives an empty string, which
    // callers treat as nothing said.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue error = doc.object().value(u"error"_s);
        if (error.isString())
            return error.toString();
    }
    return {};
}

// Always uses the whole-exchange clock, so the time-out bounds the full request rather than the
// gap between bytes.
QCoro::Task<HttpOutcome> exchange(ClientPtr client, QByteArray verb, QString path, QByteArray body,
                                  std::chrono::milliseconds timeout)
{
    const QUrl url = Http::endpoint(client->options.address, path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const qint64 cap = client->options.maxReplyBytes;
    // The client (and its network manager) lives as long as this frame holds it.
    const Http::Reply reply =
        co_await Http::exchange(client->clock, &client->network, std::move(request), std::move(verb),
                                std::move(body), {timeout, Http::Limits::Clock::whole, cap});

    HttpOutcome outcome;
    outcome.answered = reply.status.has_value();
    outcome.status = reply.status.value_or(0);
    outcome.body = reply.body;

    const QString where = url.toString();
    // The checks run in order: time-out first, then size, then a transport error or a status
    // outside 200–299. For example, a 404 with body {"error":"x"} becomes "<url> answered HTTP
    // 404: x" of kind failed.
    if (reply.timedOut) {
        outcome.failure = Error{u"%1 gave no complete answer within %2 ms"_s.arg(where).arg(timeout.count()),
                                Error::Kind::timedOut};
    } else if (reply.tooLarge) {
        outcome.failure =
            Error{u"%1 sent a reply larger than %2 bytes"_s.arg(where).arg(cap), Error::Kind::invalidReply};
    } else if (reply.error != QNetworkReply::NoError || outcome.status < 200 || outcome.status > 299) {
        // Without a status, the transport's own error text is used; with a status, that text is
        // replaced by the status line.
        QString text = u"%1 failed: %2"_s.arg(where, reply.errorString);
        if (outcome.answered)
            text = u"%1 answered HTTP %2"_s.arg(where).arg(outcome.status);
        const QString said = serviceErrorText(outcome.body);
        if (!said.isEmpty())
            text += u": "_s + said;
        // An error status is the service's own refusal; no status means it was not reached.
        outcome.failure = Error{text, outcome.answered ? Error::Kind::failed : Error::Kind::unavailable};
    }
    co_return outcome;
}

struct ModelList {
    QStringList names;
    std::optional<Error> failure;
};

// Takes both the name and the model field of each entry, so one model may be listed twice. Entries
// that are not objects, or that lack both fields, add nothing.
QCoro::Task<ModelList> fetchModels(ClientPtr client)
{
    const HttpOutcome outcome =
        co_await exchange(client, "GET", u"/api/tags"_s, {}, client->options.statusTimeout);
    if (outcome.failure)
        co_return ModelList{{}, outcome.failure};
    const QJsonDocument doc = QJsonDocument::fromJson(outcome.body);
    const QJsonValue models = doc.isObject() ? doc.object().value(u"models"_s) : QJsonValue();
    if (!models.isArray())
        co_return ModelList{
            {},
            Error{u"the model list is not the expected JSON (an object with a \"models\" array)"_s,
                  Error::Kind::invalidReply}};
    ModelList list;
    for (const QJsonValue &entry : models.toArray()) {
        const QJsonObject model = entry.toObject();
        for (const QString &field : {u"name"_s, u"model"_s}) {
            const QString name = model.value(field).toString();
            if (!name.isEmpty())
                list.names.append(name);
        }
    }
    co_return list;
}

// The service names an untagged model "<name>:latest".
bool listsModel(const QStringList &names, const QString &model)
{
    // Example: with names {"m:latest"}, the model "m" matches and "m:7b" does not; a tagged model
    // matches only exactly.
    if (names.contains(model))
        return true;
    return !model.contains(u':') && names.contains(model + u":latest"_s);
}

// Requires both languages to be present and non-empty; the model is not checked here.
std::optional<Error> checkConfiguration(const Configuration &configuration)
{
    if (!configuration.source || configuration.source->isEmpty() || !configuration.target
        || configuration.target->isEmpty())
        return Error{u"the session has no source or no target language"_s, Error::Kind::invalidConfiguration};
    return std::nullopt;
}

QCoro::Task<std::optional<Error>> prepare(ClientPtr client, Configuration configuration)
{
    if (auto invalid = checkConfiguration(configuration))
        co_return invalid;
    const ModelList list = co_await fetchModels(client);
    // Any listing failure other than a time-out is reported as unavailable, including a readable
    // reply that is not the expected JSON.
    if (list.failure) {
        // A service that lists no models, or nothing readable, is no service to prepare with.
        const Error::Kind kind =
            list.failure->kind == Error::Kind::timedOut ? Error::Kind::timedOut : Error::Kind::unavailable;
        co_return Error{u"the local translation service is not available: "_s + list.failure->description,
                        kind};
    }
    const QString model = client->options.model;
    if (listsModel(list.names, model))
        co_return std::nullopt;

    // With stream false, the reply is read below as one JSON object whose status field must be
    // "success". The pull has its own time-out, separate from the status one.
    QJsonObject request{{u"model"_s, model}, {u"stream"_s, false}};
    const HttpOutcome outcome =
        co_await exchange(client, "POST", u"/api/pull"_s,
                          QJsonDocument(request).toJson(QJsonDocument::Compact), client->options.pullTimeout);
    if (outcome.failure) {
        // A refusal of the pull is the model not fetched; a time-out or a lost service says so.
        const Error::Kind kind = outcome.failure->kind == Error::Kind::failed ? Error::Kind::modelNotFetched
                                                                              : outcome.failure->kind;
        co_return Error{u"fetching the model %1 failed: %2"_s.arg(model, outcome.failure->description), kind};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(outcome.body);
    const QJsonObject reply = doc.object();
    // A body that is not an object gives an empty object, so status is empty and the pull counts
    // as unfinished. The message then carries the service's error, or else the first 200 bytes of
    // the body.
    if (reply.value(u"status"_s).toString() != u"success")
        co_return Error{u"fetching the model %1 did not finish: %2"_s.arg(
                            model,
                            reply.contains(u"error"_s) ? reply.value(u"error"_s).toString()
                                                       : QString::fromUtf8(outcome.body.left(200))),
                        Error::Kind::modelNotFetched};
    co_return std::nullopt;
}

QCoro::Task<TranslateResult> translateText(ClientPtr client, Configuration configuration, QString text)
{
    // Checked again on each translation, because makeSession does not check and translate can be
    // called without prepareTranslation.
    if (auto invalid = checkConfiguration(configuration))
        co_return TranslateResult{{}, invalid};
    // Nothing to translate; a model asked about nothing invents an answer.
    if (text.trimmed().isEmpty())
        co_return TranslateResult{};

    // The system prompt carries the language pair and the placeholder rule; the user message is
    // the text alone.
    const QJsonObject request{
        {u"model"_s, client->options.model},
        {u"stream"_s, false},
        {u"options"_s, QJsonObject{{u"temperature"_s, 0}}},
        {u"messages"_s,
         QJsonArray{
             QJsonObject{{u"role"_s, u"system"_s}, {u"content"_s, OllamaEngine::systemPrompt(configuration)}},
             QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, text}}}},
    };
    const HttpOutcome outcome = co_await exchange(client, "POST", u"/api/chat"_s,
                                                  QJsonDocument(request).toJson(QJsonDocument::Compact),
                                                  client->options.translateTimeout);
    // Error kinds pass through unchanged here, unlike in prepare, so a refusal stays failed and a
    // lost service stays unavailable.
    if (outcome.failure)
        co_return TranslateResult{
            {}, Error{u"translation failed: "_s + outcome.failure->description, outcome.failure->kind}};

    const QJsonDocument doc = QJsonDocument::fromJson(outcome.body);
    // A missing key gives an undefined value, so a reply without message.content fails the
    // isString check below. isObject rejects a body that is not an object.
    const QJsonValue content = doc.object().value(u"message"_s).toObject().value(u"content"_s);
    if (!doc.isObject() || !content.isString())
        co_return TranslateResult{{},
                                  Error{u"the translation reply is not the expected JSON (message.content)"_s,
                                        Error::Kind::invalidReply}};
    // Surrounding whitespace is trimmed, so an answer of whitespace alone counts as empty and is
    // reported as an error.
    const QString translated = content.toString().trimmed();
    if (translated.isEmpty())
        co_return TranslateResult{{}, Error{u"the translation reply is empty"_s, Error::Kind::invalidReply}};
    co_return TranslateResult{translated, std::nullopt};
}

// Holds only the shared client and its own copy of the configuration.
class OllamaSession : public Session
{
public:
    OllamaSession(ClientPtr client, Configuration configuration)
        : m_client(std::move(client))
        , m_configuration(std::move(configuration))
    {
    }

    const Configuration &configuration() const override { return m_configuration; }

    // The work runs in free coroutines that own what they use, so a session may go away
    // while its request is still on the wire.
    QCoro::Task<std::optional<Error>> prepareTranslation() override
    {
        return prepare(m_client, m_configuration);
    }
    QCoro::Task<TranslateResult> translate(QString text) override
    {
        return translateText(m_client, m_configuration, std::move(text));
    }

private:
    ClientPtr m_client;
    Configuration m_configuration;
};

// Ignores the language pair. Any failure to list models means unsupported; the configured model in
// the list means installed; otherwise the result is supported, and prepare would pull the model.
QCoro::Task<LanguageStatus> availability(ClientPtr client)
{
    const ModelList list = co_await fetchModels(client);
    if (list.failure)
        co_return LanguageStatus::unsupported;
    co_return listsModel(list.names, client->options.model) ? LanguageStatus::installed
                                                            : LanguageStatus::supported;
}

} // namespace

QUrl OllamaEngine::defaultAddress()
{
    return QUrl(u"http://127.0.0.1:11434"_s);
}

QString OllamaEngine::defaultModel()
{
    return u"qwen2.5:1.5b"_s;
}

QUrl OllamaEngine::addressFromHostSetting(const QString &setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return defaultAddress();

    QString scheme = u"http"_s;
    QString rest = text;
    // Without a scheme, port 11434 is assumed; with an explicit scheme, that scheme's standard
    // port is used.
    int defaultPort = 11434;
    if (const qsizetype at = text.indexOf(u"://"_s); at >= 0) {
        scheme = text.left(at).toLower();
        rest = text.mid(at + 3);
        if (scheme == u"http")
            defaultPort = 80;
        else if (scheme == u"https")
            defaultPort = 443;
        else
            return defaultAddress();
    }

    QString path;
    if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
        path = rest.mid(slash);
        rest = rest.left(slash);
    }

    QString host = rest;
    int port = defaultPort;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return defaultAddress();
        const QString after = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (after.startsWith(u':')) {
            bool ok = false;
            const int n = after.mid(1).toInt(&ok);
            // A port that does not parse or is out of range is ignored and the default kept; it is
            // not an error.
            if (ok && n >= 0 && n <= 65535)
                port = n;
        }
    } else if (host.count(u':') == 1) {
        const qsizetype colon = host.indexOf(u':');
        bool ok = false;
        const int n = host.mid(colon + 1).toInt(&ok);
        if (ok && n >= 0 && n <= 65535)
            port = n;
        host = host.left(colon);
    }
    // An empty host, as in ":8080", means this machine.
    if (host.isEmpty())
        host = u"127.0.0.1"_s;

    // A listening address for "everywhere" is reached as this machine.
    const QHostAddress address(host);
    if (address == QHostAddress::AnyIPv4)
        host = u"127.0.0.1"_s;
    else if (address == QHostAddress::AnyIPv6)
        host = u"::1"_s;

    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path);
    // An address QUrl rejects falls back to the default address instead of failing.
    return url.isValid() ? url : defaultAddress();
}

OllamaEngine::Options OllamaEngine::optionsFromEnvironment()
{
    Options options;
    options.address = addressFromHostSetting(qEnvironmentVariable("OLLAMA_HOST"));
    // A value that is empty or only whitespace leaves the default model.
    const QString model = qEnvironmentVariable("QUORVANE_LOCAL_MODEL").trimmed();
    if (!model.isEmpty())
        options.model = model;
    return options;
}

OllamaEngine::OllamaEngine(Clock &clock, Options options)
    : m_client(std::make_shared<Client>(clock, std::move(options)))
{
}

OllamaEngine::~OllamaEngine() = default;

const OllamaEngine::Options &OllamaEngine::options() const
{
    return m_client->options;
}

// Every session shares the engine's client, so all of them use one network manager and one set of
// options.
std::unique_ptr<Session> OllamaEngine::makeSession(const Configuration &configuration)
{
    return std::make_unique<OllamaSession>(m_client, configuration);
}

QCoro::Task<LanguageStatus> OllamaEngine::status(QString, QString)
{
    return availability(m_client);
}

// Two identifiers are named directly; the rest go through QLocale, and one that QLocale does not
// recognise (C or AnyLanguage) is returned as given.
QString OllamaEngine::languageName(const QString &identifier)
{
    if (identifier == u"en")
        return u"English"_s;
    if (identifier == u"zh-Hans")
        return u"Simplified Chinese"_s;
    const QLocale locale(identifier);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return identifier;
    return QLocale::languageToString(locale.language());
}

// The language names come from languageName. The prompt asks the model to copy placeholders
// between ⟪ and ⟫ unchanged, and nothing here checks the reply for them.
QString OllamaEngine::systemPrompt(const Configuration &configuration)
{
    return u"You are a translation engine. Translate the user's message from %1 into %2. "
           "Reply with the translation alone: no explanation, no notes, no quotation marks around it. "
           "Every piece of text between ⟪ and ⟫ is a placeholder: copy it, brackets included, "
           "unchanged into the translation."_s.arg(languageName(configuration.source.value_or(QString())),
                                                   languageName(configuration.target.value_or(QString())));
}

} // namespace LocalTranslation
