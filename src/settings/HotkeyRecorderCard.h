#pragma once

#include <QWidget>

class HotkeyManager;
class QLabel;
class QPushButton;

// Shows the saved global shortcut, starts and cancels the recording of a new one and
// restores the default. It keeps no state of its own: every change the manager publishes
// redraws it from the manager's current values, so two cards always agree.
class HotkeyRecorderCard : public QWidget
{
    Q_OBJECT
public:
    explicit HotkeyRecorderCard(HotkeyManager &manager, QWidget *parent = nullptr);
    explicit HotkeyRecorderCard(QWidget *parent = nullptr);

private:
    void render();

    HotkeyManager &m_manager;
    QLabel *m_currentLabel;
    QPushButton *m_recordButton;
    QPushButton *m_restoreButton;
    QPushButton *m_cancelButton;
    QLabel *m_reportLabel;
    QLabel *m_hintLabel;
};
