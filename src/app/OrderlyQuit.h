#pragma once

#include <QObject>

#include <chrono>

class DeepSeekKeyStore;
class QuitSignals;

// The one way the application ends in order, whoever asks: the tray menu's "退出",
// SIGTERM and SIGINT, the session manager at log-out, and any other quit request Qt hands
// the application. What is under way is told at once (quitting()), a key the key field
// still holds back for its typing pause goes to the keyring at once, and the event loop
// ends once the keyring has answered every write, or after `keyringWait` when it does not
// answer (an unlock prompt left open).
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

Q_SIGNALS:
    // The quit has begun (once): work under way stops now, while the quit waits.
    void quitting();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DeepSeekKeyStore &m_keys;
    QuitSignals *m_signals = nullptr;
    bool m_quitting = false;
    // The keyring has answered, or was waited for long enough: the event loop may end.
    bool m_mayEnd = false;
};
