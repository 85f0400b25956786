#pragma once

// An in-process on-device engine for tests: records what it was asked and answers from
// a rule, optionally after a delay or only once the test releases it, optionally failing
// a chosen call.

#include "platform/LocalTranslation.h"
#include "support/ManualClock.h"

#include <qcoro/qcorotimer.h>

#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class FakeLocalEngine : public LocalTranslation::Engine
{
public:
    struct Log {
        QList<LocalTranslation::Configuration> sessions;
        int prepareCalls = 0;
        QStringList translated; // every text handed to translate(), in order
    };

    std::unique_ptr<LocalTranslation::Session>
    makeSession(const LocalTranslation::Configuration &configuration) override
    {
        log->sessions.append(configuration);
        return std::make_unique<FakeSession>(configuration, this);
    }

    QCoro::Task<LocalTranslation::LanguageStatus> status(QString, QString) override
    {
        co_return languageStatus;
    }

    // The answer for one text; by default the text with a marker in front.
    std::function<QString(const QString &)> answer = [](const QString &text) {
        return QStringLiteral("译:") + text;
    };
    std::chrono::milliseconds delay{0};
    // While set, each translate() answers only when the test calls releaseHeld().
    bool holdsAnswers = false;
    // Answers every held translate() call, in the order they came.
    void releaseHeld() { m_gate->advance(std::chrono::milliseconds(0)); }
    bool isHolding() const { return m_gate->isWaiting(); }
    bool failPreparation = false;
    int failTranslateCall = -1; // 0-based index into log->translated
    LocalTranslation::LanguageStatus languageStatus = LocalTranslation::LanguageStatus::installed;
    std::shared_ptr<Log> log = std::make_shared<Log>();

private:
    // Held answers wait on a clock that only releaseHeld() moves; shared with the
    // sessions, which may outlive the engine.
    std::shared_ptr<ManualClock> m_gate = std::make_shared<ManualClock>();

    class FakeSession : public LocalTranslation::Session
    {
    public:
        FakeSession(LocalTranslation::Configuration configuration, FakeLocalEngine *engine)
            : m_configuration(std::move(configuration))
            , m_engine(engine)
            , m_delay(engine->delay)
            , m_log(engine->log)
            , m_gate(engine->m_gate)
        {
        }
        const LocalTranslation::Configuration &configuration() const override { return m_configuration; }

        QCoro::Task<std::optional<LocalTranslation::Error>> prepareTranslation() override
        {
            ++m_log->prepareCalls;
            const bool fail = m_engine->failPreparation;
            co_await wait();
            if (fail)
                co_return LocalTranslation::Error{QStringLiteral("preparation failed")};
            co_return std::nullopt;
        }

        QCoro::Task<LocalTranslation::TranslateResult> translate(QString text) override
        {
            const int index = int(m_log->translated.size());
            m_log->translated.append(text);
            const bool fail = index == m_engine->failTranslateCall;
            const QString answer = m_engine->answer(text);
            const bool held = m_engine->holdsAnswers;
            co_await wait();
            if (held)
                co_await m_gate->sleep(std::chrono::milliseconds(0));
            if (fail)
                co_return LocalTranslation::TranslateResult{QString(),
                                                            LocalTranslation::Error{QStringLiteral("boom")}};
            co_return LocalTranslation::TranslateResult{answer, std::nullopt};
        }

    private:
        // Reads nothing of the engine: a test may have dropped it by the time this ends.
        QCoro::Task<> wait()
        {
            if (m_delay.count() > 0)
                co_await QCoro::sleepFor(m_delay);
        }

        LocalTranslation::Configuration m_configuration;
        FakeLocalEngine *m_engine;
        std::chrono::milliseconds m_delay;
        std::shared_ptr<Log> m_log;
        std::shared_ptr<ManualClock> m_gate;
    };
};
