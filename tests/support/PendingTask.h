#pragma once

// A task started at once whose outcome the test looks at later: after moving a clock, under
// QTRY_*, or by running the event loop until it ends (wait()). The task runs on even when
// this object goes first.

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

template<typename T> class PendingTask
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    explicit PendingTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
    {
        (void)finish(std::move(task), m_state);
    }

    bool isDone() const { return m_state->result.has_value(); }
    const Value &result() const { return *m_state->result; }

    // Runs the event loop until the task has ended or `timeoutMs` has passed, so a task that
    // never ends fails the test instead of hanging it. Whether it ended.
    bool wait(int timeoutMs = 10000)
    {
        if (isDone())
            return true;
        QEventLoop loop;
        m_state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_state->loop = nullptr;
        return isDone();
    }

private:
    struct State {
        std::optional<Value> result;
        QPointer<QEventLoop> loop;
    };

    static QCoro::Task<> finish(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->result.emplace();
        } else {
            state->result = co_await std::move(task);
        }
        if (state->loop)
            state->loop->quit();
    }

    std::shared_ptr<State> m_state;
};
