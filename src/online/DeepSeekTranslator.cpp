/*
 * Talks to DeepSeek's chat and model-list endpoints over HTTP. translate builds a system and a
 * user prompt, encodes them by hand as a non-streaming chat request, and awaits send, which runs
 * the exchange with an idle time-out and a size limit and separates transport failures from HTTP
 * statuses. decodedReply then turns that outcome into a result: a failure from send passes
 * through, a status outside 2xx becomes an apiFailure carrying the service's own message, and a
 * 2xx body is decoded strictly by decodeStrings. fetchModels takes the same path with a GET,
 * keeping only the ids that begin with "deepseek", sorted. Every failure is a DeepSeekFailure
 * tagged client, transport or decoding.
 */
#include "online/DeepSeekTranslator.h"

#include "platform/HttpExchange.h"
#include "settings_store/SettingsStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Appended to the system prompt only when a context is given, matching the whole-passage sections
// that buildUserPrompt adds in that case.
const QString kContextSentence =
    u"你会拿到当前片段所在的整段原文与整段参考译文。请优先保持术语、语气和上下文一致，只返回当前片段的最终译文。"_s;
const QString kUnsuccessfulRequest = u"请求没有成功返回。"_s;
const QString kTimedOut = u"请求超时。"_s;

// ---- Encoding -------------------------------------------------------------------------

// JSON string escaping as Qt's own writer does it: UTF-8 passes through, quotes,
// backslashes and control characters are escaped.
void appendJsonString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // The loop walks UTF-8 bytes. Every byte of a multibyte sequence is 0x80 or above, negative as
    // a char, so it reaches the default branch and is copied unchanged.
    for (const char c : text.toUtf8()) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xf];
                out += hex[c & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendMessage(QByteArray &out, const QString &role, const QString &content)
{
    // For role "user" and content "hi" this writes {"role":"user","content":"hi"}.
    out += "{\"role\":";
    appendJsonString(out, role);
    out += ",\"content\":";
    appendJsonString(out, content);
    out += '}';
}

// ---- Decoding -------------------------------------------------------------------------
// Replies are read strictly: every key the client relies on must be there, not null and
// of its type; other keys are ignored.

struct Decoded {
    QJsonValue value;
    QString error;
    // An empty error means success, so every failure must carry a non-empty message; missingKey
    // and wrongType always produce one.
    bool ok() const { return error.isEmpty(); }
};

QString missingKey(const QString &path)
{
    return u"无法解析 DeepSeek 的响应：缺少字段“%1”。"_s.arg(path);
}

QString wrongType(const QString &path)
{
    return u"无法解析 DeepSeek 的响应：字段“%1”的类型不对。"_s.arg(path);
}

std::optional<QJsonObject> parseRootObject(const QByteArray &body, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = u"无法解析 DeepSeek 的响应：数据不是有效的 JSON（%1）。"_s.arg(parseError.errorString());
        return std::nullopt;
    }
    // A body that parses but is an array or a scalar is refused too, since every reply read here
    // is an object.
    if (!document.isObject()) {
        *error = u"无法解析 DeepSeek 的响应：数据不是 JSON 对象。"_s;
        return std::nullopt;
    }
    return document.object();
}

// The member `key` of `object`, which must exist with the given type.
Decoded member(const QJsonObject &object, const QString &key, QJsonValue::Type type, const QString &path)
{
    const auto it = object.constFind(key);
    // A null member counts as missing rather than as the wrong type, so {"id":null} reports the
    // key as absent.
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return {{}, missingKey(path)};
    if (it->type() != type)
        return {{}, wrongType(path)};
    return {*it, {}};
}

// For every element of the array `arrayKey` of the reply, the string at the path `keys`
// inside it (every step must be there with its type), or the decoding error.
std::optional<QStringList> decodeStrings(const QByteArray &body, const QString &arrayKey,
                                         const QStringList &keys, QString *error)
{
    const std::optional<QJsonObject> root = parseRootObject(body, error);
    if (!root)
        return std::nullopt;
    // The array key serves as its own path in the message, as in 缺少字段“choices”.
    const Decoded items = member(*root, arrayKey, QJsonValue::Array, arrayKey);
    if (!items.ok()) {
        *error = items.error;
        return std::nullopt;
    }
    QStringList strings;
    const QJsonArray array = items.value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The path grows one step at a time so that an error names where decoding stopped, e.g.
        // choices[0].message.content when the first choice has no content.
        QString path = u"%1[%2]"_s.arg(arrayKey).arg(i);
        if (!array.at(i).isObject()) {
            *error = array.at(i).isNull() ? missingKey(path) : wrongType(path);
            return std::nullopt;
        }
        QJsonValue value = array.at(i);
        for (qsizetype k = 0; k < keys.size(); ++k) {
            path += u'.' + keys.at(k);
            // Every step before the last must be an object, and only the last step must be a
            // string.
            const bool leaf = k + 1 == keys.size();
            const Decoded step =
                member(value.toObject(), keys.at(k), leaf ? QJsonValue::String : QJsonValue::Object, path);
            if (!step.ok()) {
                *error = step.error;
                return std::nullopt;
            }
            value = step.value;
        }
        strings.append(value.toString());
    }
    return strings;
}

// The first choice's content of a chat reply (empty when there is no choice), or the
// decoding error.
std::optional<QString> decodeChatReply(const QByteArray &body, QString *error)
{
    const std::optional<QStringList> contents =
        decodeStrings(body, u"choices"_s, {u"message"_s, u"content"_s}, error);
    if (!contents)
        return std::nullopt;
    // value(0) gives an empty string when the array is empty, which translate then reports as an
    // empty result.
    return contents->value(0);
}

std::optional<QStringList> decodeModelList(const QByteArray &body, QString *error)
{
    // Each element of data must carry a string id; one malformed element fails the whole list.
    return decodeStrings(body, u"data"_s, {u"id"_s}, error);
}

// The service's own message of an error reply, trimmed; the fixed text when there is
// none to read.
QString errorReplyMessage(const QByteArray &body)
{
    // A body that is not JSON leaves root empty and falls through to the fixed text, so the parse
    // message is never needed.
    QString ignored;
    const std::optional<QJsonObject> root = parseRootObject(body, &ignored);
    if (root) {
        const Decoded error = member(*root, u"error"_s, QJsonValue::Object, u"error"_s);
        if (error.ok()) {
            // An empty path is passed because the error text is discarded here; only whether the
            // lookup succeeded matters.
            const Decoded message = member(error.value.toObject(), u"message"_s, QJsonValue::String, {});
            if (message.ok()) {
                const QString trimmed = message.value.toString().trimmed();
                // A message that is blank or only whitespace also falls back to the fixed text.
                if (!trimmed.isEmpty())
                    return trimmed;
            }
        }
    }
    return kUnsuccessfulRequest;
}

// ---- Transport ------------------------------------------------------------------------

// What came back over HTTP: a status and the body, or why nothing usable came.
struct HttpOutcome {
    std::optional<DeepSeekFailure> failure;
    int status = 0;
    QByteArray body;
};

// The body of a successful reply as `decode` reads it, or what ended the exchange: the
// transport, the service's own error, or a body that cannot be read.
template<typename T>
DeepSeekResult<T> decodedReply(const HttpOutcome &outcome,
                               std::optional<T> (*decode)(const QByteArray &, QString *))
{
    // A failure from send carries no usable status, so it has to be checked before the status is.
    if (outcome.failure)
        return *outcome.failure;
    // Any status outside 200–299, such as 401 or 429, becomes an apiFailure with the service's own
    // message.
    if (outcome.status < 200 || outcome.status > 299)
        return DeepSeekTranslationError::apiFailure(errorReplyMessage(outcome.body));
    QString decodingError;
    std::optional<T> value = decode(outcome.body, &decodingError);
    if (!value)
        return DeepSeekFailure::decoding(decodingError);
    return std::move(*value);
}

QNetworkRequest makeRequest(const QUrl &url, const QString &trimmedKey)
{
    QNetworkRequest request(url);
    // The key travels in a header; the exchange keeps redirects on the same origin.
    request.setRawHeader("Authorization", "Bearer " + trimmedKey.toUtf8());
    return request;
}

QCoro::Task<HttpOutcome> send(Clock &clock, QPointer<QNetworkAccessManager> session, QNetworkRequest request,
                              QByteArray verb, QByteArray body, std::chrono::milliseconds timeout)
{
    // When the session has been destroyed since the translator was made, the request ends before
    // anything is sent.
    if (!session)
        co_return HttpOutcome{
            DeepSeekFailure::transport(QNetworkReply::UnknownNetworkError, u"网络会话不可用。"_s), 0, {}};

    // The time-out counts idle time, so a long answer that keeps arriving is not cut off.
    const Http::Reply reply =
        co_await Http::exchange(clock, session, std::move(request), std::move(verb), std::move(body),
                                {timeout, Http::Limits::Clock::idle, DeepSeekTranslator::maximumReplySize});

    // A reply over maximumReplySize is reported as an invalid response, and its body is never
    // read.
    if (reply.tooLarge)
        co_return HttpOutcome{DeepSeekFailure::client(DeepSeekTranslationError::invalidResponse()), 0, {}};

    auto transportFailure = [&] {
        if (reply.timedOut)
            return DeepSeekFailure::transport(QNetworkReply::TimeoutError, kTimedOut);
        return DeepSeekFailure::transport(reply.error, reply.errorString);
    };

    // No status means no HTTP response arrived: with a network error this is a transport failure,
    // and without one the response counts as invalid.
    if (!reply.status) {
        if (reply.error != QNetworkReply::NoError)
            co_return HttpOutcome{transportFailure(), 0, {}};
        co_return HttpOutcome{DeepSeekFailure::client(DeepSeekTranslationError::invalidResponse()), 0, {}};
    }

    const int code = *reply.status;
    // Error statuses set an error of their own; only a successful status whose body did
    // not arrive whole is a transport failure.
    if (code >= 200 && code <= 299 && reply.error != QNetworkReply::NoError)
        co_return HttpOutcome{transportFailure(), 0, {}};

    // A status outside 2xx is returned with its body even when the reply also carries an error, so
    // that decodedReply can read the service's message.
    co_return HttpOutcome{std::nullopt, code, reply.body};
}

} // namespace

// ---- Errors ---------------------------------------------------------------------------

QString DeepSeekTranslationError::errorDescription() const
{
    // Only apiFailure appends the service's message to a fixed prefix; every other kind has fixed
    // wording.
    switch (m_kind) {
    case Kind::missingAPIKey:
        return u"还没有填写 DeepSeek API Key。"_s;
    case Kind::missingModel:
        return u"还没有填写 DeepSeek 模型名。"_s;
    case Kind::invalidResponse:
        return u"DeepSeek 没有返回有效响应。"_s;
    case Kind::emptyResult:
        return u"DeepSeek 返回了空结果。"_s;
    case Kind::apiFailure:
        return u"DeepSeek 请求失败："_s + m_message;
    }
    return {};
}

QString DeepSeekFailure::message() const
{
    // A client failure keeps no localizedDescription of its own; its wording comes from the
    // wrapped error.
    if (clientError)
        return clientError->errorDescription();
    return localizedDescription;
}

DeepSeekFailure DeepSeekFailure::client(DeepSeekTranslationError error)
{
    DeepSeekFailure failure;
    failure.source = Source::client;
    failure.clientError = std::move(error);
    return failure;
}

DeepSeekFailure DeepSeekFailure::transport(QNetworkReply::NetworkError error, QString description)
{
    DeepSeekFailure failure;
    failure.source = Source::transport;
    failure.networkError = error;
    failure.localizedDescription = std::move(description);
    return failure;
}

DeepSeekFailure DeepSeekFailure::decoding(QString description)
{
    DeepSeekFailure failure;
    failure.source = Source::decoding;
    failure.localizedDescription = std::move(description);
    return failure;
}

// ---- Client ---------------------------------------------------------------------------

DeepSeekTranslator::DeepSeekTranslator(Clock &clock, QNetworkAccessManager *session, QUrl baseUrl)
    : m_clock(&clock)
    , m_session(session ? session : sharedSession())
    , m_baseUrl(baseUrl.isEmpty() ? defaultBaseUrl() : std::move(baseUrl))
{
}

QUrl DeepSeekTranslator::defaultBaseUrl()
{
    static const QUrl publicApi(u"https://api.deepseek.com"_s);
    // The environment variable can point the client at another address. Any other scheme, or plain
    // http to a host that is not loopback, falls back to the public API with a warning.
    const QString configured = qEnvironmentVariable("QUORVANE_DEEPSEEK_BASE_URL");
    if (configured.isEmpty())
        return publicApi;
    // In StrictMode a malformed value is left invalid instead of being repaired, so it fails the
    // check below.
    const QUrl url(configured, QUrl::StrictMode);
    const QString host = url.host();
    if (url.isValid() && !host.isEmpty()
        && (url.scheme() == u"https"_s || (url.scheme() == u"http"_s && Http::isLoopbackHost(host))))
        return url;
    qWarning("QUORVANE_DEEPSEEK_BASE_URL must be an https address or a loopback http address; using the "
             "public API");
    return publicApi;
}

QNetworkAccessManager *DeepSeekTranslator::sharedSession()
{
    // The QPointer clears itself when the application object deletes the manager, and the next
    // call then makes a new one.
    static QPointer<QNetworkAccessManager> session;
    if (!session) {
        session = new QNetworkAccessManager(QCoreApplication::instance());
        Http::bypassProxyForLoopback(*session);
    }
    return session;
}

const QString &DeepSeekTranslator::builtInSystemPrompt()
{
    // The preferences editor shows this prompt while none is stored, so the key declares it.
    static const QString prompt = SettingsKeys::deepseekSystemPrompt.boundFallback.toString();
    return prompt;
}

QString DeepSeekTranslator::buildSystemPrompt(const QString &base,
                                              const std::optional<DeepSeekTranslationContext> &context)
{
    const QString trimmed = base.trimmed();
    // A blank stored prompt falls back to the built-in one, so the system message is never empty.
    QString prompt = trimmed.isEmpty() ? builtInSystemPrompt() : trimmed;
    if (context)
        prompt += u"\n\n"_s + kContextSentence;
    return prompt;
}

QString DeepSeekTranslator::buildUserPrompt(const QString &text, TranslationDirectionMode direction,
                                            const std::optional<DeepSeekTranslationContext> &context)
{
    QString instruction;
    switch (direction) {
    case TranslationDirectionMode::auto_:
        instruction = u"自动判断原文语言后完成翻译。只返回译文。"_s;
        break;
    case TranslationDirectionMode::englishToChinese:
        instruction = u"把下面内容准确翻译成简体中文。不要保留英文原文，不要解释，只返回译文。"_s;
        break;
    case TranslationDirectionMode::chineseToEnglish:
        instruction = u"把下面内容准确翻译成英文。不要原样返回中文，不要解释，只返回译文。"_s;
        break;
    }
    if (context) {
        // With a context, the user message carries the whole source and the reference translation
        // before the fragment, in the order the context sentence in the system prompt describes.
        return instruction + u"\n\n整段原文：\n"_s + context->fullSourceText + u"\n\n整段参考译文：\n"_s
            + context->fullTranslatedText + u"\n\n当前片段原文：\n"_s + text;
    }
    return instruction + u"\n\n原文：\n"_s + text;
}

QByteArray DeepSeekTranslator::encodeChatRequest(const QString &model, const QString &systemContent,
                                                 const QString &userContent)
{
    QByteArray out;
    // Three bytes per UTF-16 unit is the most UTF-8 needs for one unit; the 64 covers the fixed
    // keys. Escapes can still outgrow this, since it is only a hint.
    out.reserve(64 + (systemContent.size() + userContent.size()) * 3);
    out += "{\"model\":";
    appendJsonString(out, model);
    out += ",\"messages\":[";
    appendMessage(out, u"system"_s, systemContent);
    out += ',';
    appendMessage(out, u"user"_s, userContent);
    // stream is false, so the reply arrives as a single JSON object that decodeChatReply can read.
    out += "],\"stream\":false}";
    return out;
}

QCoro::Task<DeepSeekResult<QString>>
DeepSeekTranslator::translate(QString text, TranslationDirectionMode direction, QString apiKey, QString model,
                              QString systemPrompt, std::optional<DeepSeekTranslationContext> context) const
{
    const QString key = apiKey.trimmed();
    const QString trimmedModel = model.trimmed();
    // The key and the model are checked before any request is built, so a missing setting fails
    // without network traffic.
    if (key.isEmpty())
        co_return DeepSeekTranslationError::missingAPIKey();
    if (trimmedModel.isEmpty())
        co_return DeepSeekTranslationError::missingModel();

    QNetworkRequest request = makeRequest(Http::endpoint(m_baseUrl, u"/chat/completions"_s), key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = encodeChatRequest(trimmedModel, buildSystemPrompt(systemPrompt, context),
                                              buildUserPrompt(text, direction, context));

    // Nothing of `this` is touched after the reply arrives.
    const HttpOutcome outcome =
        co_await send(*m_clock, m_session, std::move(request), QByteArrayLiteral("POST"), body, m_timeout);
    const DeepSeekResult<QString> content = decodedReply(outcome, decodeChatReply);
    if (!content.ok())
        co_return content.failure();
    // The reply is trimmed, so a reply holding only whitespace counts as empty.
    const QString result = content.value().trimmed();
    if (result.isEmpty())
        co_return DeepSeekTranslationError::emptyResult();
    co_return result;
}

QCoro::Task<DeepSeekResult<QStringList>> DeepSeekTranslator::fetchModels(QString apiKey) const
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        co_return DeepSeekTranslationError::missingAPIKey();

    QNetworkRequest request = makeRequest(Http::endpoint(m_baseUrl, u"/models"_s), key);
    const HttpOutcome outcome =
        co_await send(*m_clock, m_session, std::move(request), QByteArrayLiteral("GET"), {}, m_timeout);
    const DeepSeekResult<QStringList> ids = decodedReply(outcome, decodeModelList);
    if (!ids.ok())
        co_return ids.failure();
    QStringList models;
    for (const QString &id : ids.value()) {
        // The prefix test is case-sensitive, so an id such as "DeepSeek-x" is dropped.
        if (id.startsWith(u"deepseek"_s, Qt::CaseSensitive))
            models.append(id);
    }
    // The ids are ordered by QString's comparison of UTF-16 code units.
    std::stable_sort(models.begin(), models.end());
    co_return models;
}
