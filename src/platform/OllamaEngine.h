#pragma once

#include "platform/LocalTranslation.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class Clock;
class QNetworkAccessManager;

namespace LocalTranslation {

// The on-device engine backed by an Ollama-compatible HTTP service on this machine:
// GET /api/tags lists the installed models, POST /api/pull fetches one, POST /api/chat
// translates. Both directions share one model, so their availability is the same. The
// time-outs run on `clock`, which outlives the engine and every call it began.
class OllamaEngine : public Engine
{
public:
    struct Options {
        // Base address of the service; paths are appended to it.
        QUrl address = defaultAddress();
        QString model = defaultModel();
        // An availability query that takes longer counts as no service at all.
        std::chrono::milliseconds statusTimeout{3000};
        std::chrono::milliseconds translateTimeout{60000};
        // Fetching a model of a gigabyte or more takes minutes on a slow line.
        std::chrono::milliseconds pullTimeout{std::chrono::minutes(30)};
        // A reply larger than this is refused: no answer of the service comes near it.
        qint64 maxReplyBytes = 4 * 1024 * 1024;
    };

    static QUrl defaultAddress();
    static QString defaultModel();
    // OLLAMA_HOST read the way the service itself reads it: "host", "host:port",
    // "scheme://host[:port][/path]"; an unspecified address (0.0.0.0, ::) means this
    // machine. Empty or unusable text gives the default address.
    static QUrl addressFromHostSetting(const QString &setting);
    // OLLAMA_HOST and QUORVANE_LOCAL_MODEL, with the defaults where unset.
    static Options optionsFromEnvironment();

    explicit OllamaEngine(Clock &clock, Options options = optionsFromEnvironment());
    ~OllamaEngine() override;

    const Options &options() const;

    std::unique_ptr<Session> makeSession(const Configuration &configuration) override;
    QCoro::Task<LanguageStatus> status(QString source, QString target) override;

    // The instruction that goes with every text: the translation alone, placeholders kept.
    static QString systemPrompt(const Configuration &configuration);
    static QString languageName(const QString &identifier);

    class Client;

private:
    std::shared_ptr<Client> m_client;
};

} // namespace LocalTranslation
