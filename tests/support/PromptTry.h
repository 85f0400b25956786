#pragma once

// Every test includes this first (see tests/CMakeLists.txt). QTRY_* before Qt 6.7 look
// at their condition only every 50 ms, since each look is a qWait(50) that does not end
// early, so every condition not already true costs a test 50 ms or more. Here they wait
// the way Qt 6.7 does: qWaitFor, which looks again after each round of events. The
// time-outs and the report of a condition that would have held later stay as they were.

#include <QElapsedTimer>
#include <QtTest/qtestcase.h>

#if QT_VERSION < QT_VERSION_CHECK(6, 7, 0)
#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step) \
    int qt_test_i = 0; \
    { \
        QElapsedTimer qt_test_clock; \
        qt_test_clock.start(); \
        (void)QTest::qWaitFor([&]() { return (QTest::runningTest() && QTest::currentTestFailed()) || bool(expr); }, \
                              timeoutValue); \
        qt_test_i = int(qt_test_clock.elapsed()); \
        (void)qt_test_i; \
    }
#endif
