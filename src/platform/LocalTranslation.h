#pragma once

#include "core/LocalTranslationTypes.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The on-device translation engine: a local translation service standing in for the
// system's translation framework. All calls run on the main thread and suspend only
// while the service answers.
namespace LocalTranslation {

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
