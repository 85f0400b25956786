/*
 * Keeps each wait with its due time. advance moves time on, splits out the waits now due, orders
 * them by due time and queues their callbacks on the event loop; a wait whose context is gone is
 * dropped silently.
 */
#include "support/ManualClock.h"

#include <QMetaObject>
#include <QTest>

#include <algorithm>

void ManualClock::callAfter(Duration duration, QObject *context, std::function<void()> callback)
{
    // The due time is fixed now, so even a zero wait ends only at the next advance.
    m_waits.append({m_now + duration, context, std::move(callback)});
}

void ManualClock::advance(Duration step)
{
    m_now += step;
    QList<Wait> due;
    QList<Wait> later;
    for (Wait &wait : m_waits)
        (wait.due <= m_now ? due : later).append(std::move(wait));
    m_waits = std::move(later);
    // The sort is stable, so waits due at the same instant keep the order they began.
    std::stable_sort(due.begin(), due.end(), [](const Wait &a, const Wait &b) { return a.due < b.due; });
    for (Wait &wait : due) {
        // A wait whose context was destroyed is discarded and never run.
        if (wait.context)
            QMetaObject::invokeMethod(wait.context, std::move(wait.callback), Qt::QueuedConnection);
    }
}

bool ManualClock::isWaiting() const
{
    return std::any_of(m_waits.cbegin(), m_waits.cend(),
                       [](const Wait &wait) { return !wait.context.isNull(); });
}

bool ManualClock::advanceWhenDue(Duration step, int timeoutMs)
{
    const auto fallsDue = [this, step] {
        return std::any_of(m_waits.cbegin(), m_waits.cend(),
                           [&](const Wait &wait) { return wait.context && wait.due <= m_now + step; });
    };
    // Only waits with a live context count as falling due within the step.
    if (!PromptTry::waitFor(fallsDue, timeoutMs))
        return false;
    advance(step);
    return true;
}
