#pragma once

#include "platform/Alerts.h"

#include <memory>

class QMessageBox;

// The alerts as modal message boxes; the app installs it at start-up.
class MessageBoxAlertPresenter final : public AlertPresenter
{
public:
    void showWarning(const QString &title, const QString &message, const QString &symbolName,
                     const QString &buttonText) override;
    void beep() override;
    bool isShowing() const override { return m_showing > 0; }

    // The box showWarning runs, not yet shown. Every text in it is shown as the characters
    // it holds: a message may come from a server or a file name, never markup or a link.
    // A message taller than the screen leaves room for is cut, ending in "…", once the box is
    // shown: the box fits the screen with its button on it.
    static std::unique_ptr<QMessageBox> warningBox(const QString &title, const QString &message,
                                                   const QString &symbolName, const QString &buttonText);

private:
    // Alerts open one over another when one is raised while another waits.
    int m_showing = 0;
};
