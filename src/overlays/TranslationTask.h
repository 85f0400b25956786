#pragma once

#include "platform/LocalTranslation.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The result view's binding to the on-device engine: whenever the configuration goes
// from none to a value, or to a different value, the view's action runs once with a new
// session for that configuration. Setting none runs nothing, which is how a caller makes
// an unchanged configuration run again: none first, then the value.
class TranslationTask : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>(std::shared_ptr<LocalTranslation::Session>)>;

    // Sessions come from `engine`.
    TranslationTask(LocalTranslation::Engine &engine, Action action, QObject *parent = nullptr);

    const std::optional<LocalTranslation::Configuration> &configuration() const { return m_configuration; }
    void setConfiguration(const std::optional<LocalTranslation::Configuration> &configuration);

Q_SIGNALS:
    void configurationChanged();

private:
    LocalTranslation::Engine &m_engine;
    Action m_action;
    std::optional<LocalTranslation::Configuration> m_configuration;
};
