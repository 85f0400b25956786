#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// The time the waits that pace what the user sees run on: the pause before a capture,
// the flip block after a translation, the engine badge's window. Handed to what waits, so
// a test can move time on instead of sleeping through it. Main thread only.
class Clock
{
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    // Calls `callback` once, `duration` from now, unless `context` is gone by then.
    virtual void callAfter(Duration duration, QObject *context, std::function<void()> callback) = 0;

    // Suspends the calling coroutine for `duration`; a coroutine destroyed while it waits
    // is never resumed.
    QCoro::Task<> sleep(Duration duration);
};

// The system's monotonic time; waits end on a precise timer, since Qt's default coarse one
// may end a wait up to 5 % early or late and these waits need the time they name.
class SystemClock final : public Clock
{
public:
    TimePoint now() const override;
    void callAfter(Duration duration, QObject *context, std::function<void()> callback) override;
};
