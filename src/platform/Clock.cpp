#include "platform/Clock.h"

#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// Resumes the waiting coroutine from the clock's callback. The guard lives in the
// coroutine frame, so a frame destroyed mid-wait takes its pending callback with it.
class SleepAwaiter
{
public:
    SleepAwaiter(Clock &clock, Clock::Duration duration)
        : m_clock(clock)
        , m_duration(duration)
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_guard = std::make_unique<QObject>();
        m_clock.callAfter(m_duration, m_guard.get(), [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept { }

private:
    Clock &m_clock;
    Clock::Duration m_duration;
    std::unique_ptr<QObject> m_guard;
};

} // namespace

QCoro::Task<> Clock::sleep(Duration duration)
{
    co_await SleepAwaiter(*this, duration);
}

Clock::TimePoint SystemClock::now() const
{
    return std::chrono::steady_clock::now();
}

void SystemClock::callAfter(Duration duration, QObject *context, std::function<void()> callback)
{
    QTimer::singleShot(duration, Qt::PreciseTimer, context, std::move(callback));
}
