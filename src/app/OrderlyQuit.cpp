#include "app/OrderlyQuit.h"

#include "platform/QuitSignals.h"
#include "platform/Tasks.h"
#include "settings_store/DeepSeekKeyStore.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

OrderlyQuit::OrderlyQuit(DeepSeekKeyStore &keys, QObject *parent)
    : QObject(parent)
    , m_keys(keys)
{
}

OrderlyQuit::~OrderlyQuit() = default;

void OrderlyQuit::quit()
{
    if (m_quitting)
        return;
    m_quitting = true;
    Q_EMIT quitting();
    // The key is handed over now, not after the event loop's next turn: a session that
    // ends may not leave that long.
    m_keys.writePendingKey();
    const auto deadline = std::chrono::steady_clock::now() + keyringWait;
    Tasks::startOnMainThread([self = QPointer(this), deadline]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const auto waits = self->m_waits;
        co_await self->m_keys.finishWriting(keyringWait);
        for (const auto &finish : waits) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!self || left <= std::chrono::milliseconds::zero())
                break;
            co_await finish(left);
        }
        if (!self)
            co_return;
        self->m_mayEnd = true;
        QCoreApplication::quit();
    });
}

void OrderlyQuit::alsoWaitFor(std::function<QCoro::Task<>(std::chrono::milliseconds)> finish)
{
    m_waits.push_back(std::move(finish));
}

void OrderlyQuit::takeOverQuitRequests()
{
    if (m_signals)
        return;
    m_signals = new QuitSignals(this);
    connect(m_signals, &QuitSignals::quitRequested, this, &OrderlyQuit::quit);
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(this);
    // The session saves before it ends: the key goes to the keyring already then.
    if (auto *gui = qobject_cast<QGuiApplication *>(app)) {
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { m_keys.writePendingKey(); });
    }
}

bool OrderlyQuit::eventFilter(QObject *watched, QEvent *event)
{
    // QCoreApplication::quit() and the session manager's "die" reach the application as
    // this event; until the keyring has answered it only starts the quit.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_mayEnd) {
        quit();
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
