#pragma once

// A clock that stands still until the test moves it: the waits begun on it end when
// advance() passes their time, so a test sees a 350 ms or 1.2 s window close without
// spending it.

#include "platform/Clock.h"

#include <QList>
#include <QPointer>

class ManualClock final : public Clock
{
public:
    TimePoint now() const override { return m_now; }
    void callAfter(Duration duration, QObject *context, std::function<void()> callback) override;

    // Moves time on by `step`. Every wait due by then is handed to the event loop in the
    // order the waits fall due (at one instant, in the order they began); their
    // continuations run when the loop next turns, so check what follows with QTRY_*.
    void advance(Duration step);
    // Whether some wait begun on this clock has not ended yet (its context still alive).
    bool isWaiting() const;
    // Runs the event loop until a wait that falls due within `step` has begun, then
    // advances by `step`; false when none began within `timeoutMs`. For a wait begun
    // from a task still to start.
    bool advanceWhenDue(Duration step, int timeoutMs = 10000);

private:
    struct Wait {
        TimePoint due;
        QPointer<QObject> context;
        std::function<void()> callback;
    };

    // Any fixed origin serves: only differences between readings count.
    TimePoint m_now{std::chrono::hours(1)};
    QList<Wait> m_waits; // in the order they began
};
