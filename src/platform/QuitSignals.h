#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT (the session ending, `kill`, Ctrl+C in a terminal) as a signal on the
// main thread. The handler only writes the signal's number into a socket pair: nothing else
// is safe inside it. While an object of this class lives, these signals no longer end the
// process by themselves; one object at a time.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    // Gives the signals back their default action.
    ~QuitSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};
