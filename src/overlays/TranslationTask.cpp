#include "overlays/TranslationTask.h"

#include "platform/Tasks.h"

#include <QPointer>

TranslationTask::TranslationTask(LocalTranslation::Engine &engine, Action action, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_action(std::move(action))
{
}

void TranslationTask::setConfiguration(const std::optional<LocalTranslation::Configuration> &configuration)
{
    const bool runs = configuration && configuration != m_configuration;
    m_configuration = configuration;
    Q_EMIT configurationChanged();
    if (!runs)
        return;
    std::shared_ptr<LocalTranslation::Session> session = m_engine.makeSession(*configuration);
    // The action starts from the event loop, once the change has been published;
    // a task object gone by then runs nothing.
    QPointer<TranslationTask> self(this);
    Tasks::startOnMainThread([self, session]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const Action action = self->m_action;
        co_await action(session);
    });
}
