#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class DeepSeekKeyStore;
class QuitSignals;

// The one way the application ends in order, whoever asks: the tray menu's "退出",
// SIGTERM and SIGINT, the session manager at log-out, and any other quit request Qt hands
// the application. What is under way is told at once (quitting()), a key the key field
// still holds back for its typing pause goes to the keyring at once, and the event loop
// ends once the keyring has answered every write and what the quit also waits for has
// ended, or after `keyringWait` in all when they do not (an unlock prompt left open).
class OrderlyQuit : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds keyringWait{5};

    explicit OrderlyQuit(DeepSeekKeyStore &keys, QObject *parent = nullptr);
    ~OrderlyQuit() override;

    // Quits as "退出" does. A request while the quit waits for the keyring changes nothing.
    void quit();

    // From now on SIGTERM, SIGINT and the quit requests Qt sends the application object
    // (the session manager's at log-out among them) end the application through quit().
    void takeOverQuitRequests();

    // Something the quit waits for after the keyring: `finish` waits at most the time it is
    // handed.
    void alsoWaitFor(std::function<QCoro::Task<>(std::chrono::milliseconds)> finish);

Q_SIGNALS:
    // The quit has begun (once): work under way stops now, while the quit waits.
    void quitting();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DeepSeekKeyStore &m_keys;
    QuitSignals *m_signals = nullptr;
    std::vector<std::function<QCoro::Task<>(std::chrono::milliseconds)>> m_waits;
    bool m_quitting = false;
    // The keyring has answered, or was waited for long enough: the event loop may end.
    bool m_mayEnd = false;
};
