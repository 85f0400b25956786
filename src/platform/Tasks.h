#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// "A task bound to the main thread": a coroutine started from the main event loop after
// the current call has returned, not kept and never cancelled.
namespace Tasks {

namespace detail {
// The factory (often a lambda with captures) stays alive in this frame until the task
// has finished, so its captures never dangle.
inline QCoro::Task<> runKeepingAlive(std::shared_ptr<std::function<QCoro::Task<>()>> factory)
{
    co_await (*factory)();
}
} // namespace detail

inline void startOnMainThread(std::function<QCoro::Task<>()> factory)
{
    auto shared = std::make_shared<std::function<QCoro::Task<>()>>(std::move(factory));
    QTimer::singleShot(0, QCoreApplication::instance(), [shared] { detail::runKeepingAlive(shared); });
}

} // namespace Tasks
