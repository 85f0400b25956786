#pragma once

// Every test includes this first (see tests/CMakeLists.txt). QTRY_* before Qt 6.7 look
// at their condition only every 50 ms, since each look is a qWait(50) that does not end
// early, so every condition not already true costs a test 50 ms or more. Even qWaitFor
// sleeps 10 ms between rounds of events, blind to what arrives meanwhile, and a reply
// over loopback takes several rounds. Here they look again after each round and wait for
// the next event in between. The time-outs and the report of a condition that would have
// held later stay as they were.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/qtestcase.h>

namespace PromptTry {
// Looks at `predicate` after every round of events, waiting in the event loop between
// rounds so an event wakes it at once; a tick every 10 ms still shows a condition no
// event announces.
template<typename Predicate> bool waitFor(Predicate predicate, int timeoutMs)
{
    if (predicate())
        return true;
    QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    QTimer tick;
    tick.start(10);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (predicate())
            return true;
    } while (!deadline.hasExpired());
    return predicate();
}
} // namespace PromptTry

#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                             \
    int qt_test_i = 0;                                                                                       \
    {                                                                                                        \
        QElapsedTimer qt_test_clock;                                                                         \
        qt_test_clock.start();                                                                               \
        (void)PromptTry::waitFor(                                                                            \
            [&]() { return (QTest::runningTest() && QTest::currentTestFailed()) || bool(expr); },            \
            timeoutValue);                                                                                   \
        qt_test_i = int(qt_test_clock.elapsed());                                                            \
        (void)qt_test_i;                                                                                     \
    }
#endif
