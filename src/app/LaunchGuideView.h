#pragma once

#include "app/ShellActions.h"

#include <QWidget>

class HotkeyManager;
class QLabel;
class QPushButton;
class TranslationResourceChecker;

// The "开始使用" window: tells a new user where the application lives (the tray, or the
// background when there is none) and how to quit it then, lists the steps of a
// translation, shows whether the shortcut is registered and the local engine ready, and
// offers the ways in. A top-level window of its own.
class LaunchGuideView : public QWidget
{
    Q_OBJECT
public:
    // trayAvailable: a system tray shows the application's icon.
    LaunchGuideView(HotkeyManager &hotkeyManager, TranslationResourceChecker &checker, ShellActions actions,
                    bool trayAvailable, QWidget *parent = nullptr);

    QLabel *shortcutValue() const { return m_shortcut; }
    QLabel *englishToChineseValue() const { return m_englishToChinese; }
    QLabel *chineseToEnglishValue() const { return m_chineseToEnglish; }
    QPushButton *dismissButton() const { return m_dismiss; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startResourceCheck();

    HotkeyManager &m_hotkeyManager;
    TranslationResourceChecker &m_checker;
    ShellActions m_actions;
    QLabel *m_shortcut;
    QLabel *m_englishToChinese;
    QLabel *m_chineseToEnglish;
    QPushButton *m_dismiss;
};
