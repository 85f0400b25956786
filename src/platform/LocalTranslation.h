#pragma once

#include <QString>

#include <optional>

// The on-device translation engine: a local translation service standing in for the
// system's translation framework.
namespace LocalTranslation {

// Source and target language of a session, by language identifier ("en", "zh-Hans").
struct Configuration {
    std::optional<QString> source;
    std::optional<QString> target;
    bool operator==(const Configuration &) const = default;
};

} // namespace LocalTranslation
