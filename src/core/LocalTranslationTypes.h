#pragma once

#include <QString>

#include <optional>

// What the on-device engine is asked and answers, apart from the engine itself.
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
        failed, // anything else the service reported
        unavailable, // the service cannot be reached or is not usable
        timedOut, // no complete answer in time
        modelNotFetched, // the service did not fetch the model
        invalidReply, // an answer that is not what the service sends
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

} // namespace LocalTranslation
