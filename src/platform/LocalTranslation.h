#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The on-device translation engine: a local translation service standing in for the
// system's translation framework. All calls run on the main thread and suspend only
// while the service answers.
namespace LocalTranslation {

// Source and target language of a session, by language identifier ("en", "zh-Hans").
struct Configuration {
    std::optional<QString> source;
    std::optional<QString> target;
    bool operator==(const Configuration &) const = default;
};

// Availability of one direction.
enum class LanguageStatus { installed, supported, unsupported, unknown };

// A failure of the engine: a description for diagnostics (never shown as such) and what
// kind of failure it is, which the user reads worded in Chinese.
struct Error {
    enum class Kind {
        failed,               // anything else the service reported
        unavailable,          // the service cannot be reached or is not usable
        timedOut,             // no complete answer in time
        modelNotFetched,      // the service did not fetch the model
        invalidReply,         // an answer that is not what the service sends
        invalidConfiguration, // no source or no target language
    };
    QString description;
    Kind kind = Kind::failed;

    // A Chinese sentence for the user, e.g. after "准备失败：".
    QString localizedDescription() const;
};

struct TranslateResult {
    QString targetText;
    std::optional<Error> error;
};

// One translation session for one configuration.
class Session
{
public:
    virtual ~Session() = default;
    virtual const Configuration &configuration() const = 0;
    // Makes the session ready, fetching what the engine needs; nullopt on success.
    virtual QCoro::Task<std::optional<Error>> prepareTranslation() = 0;
    virtual QCoro::Task<TranslateResult> translate(QString text) = 0;
};

// The engine: sessions and the availability of directions.
class Engine
{
public:
    virtual ~Engine() = default;
    virtual std::unique_ptr<Session> makeSession(const Configuration &configuration) = 0;
    virtual QCoro::Task<LanguageStatus> status(QString source, QString target) = 0;
};

} // namespace LocalTranslation
