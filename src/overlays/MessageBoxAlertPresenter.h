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

    // The box showWarning runs, not yet shown. Every text in it is shown as the characters
    // it holds: a message may come from a server or a file name, never markup or a link.
    static std::unique_ptr<QMessageBox> warningBox(const QString &title, const QString &message,
                                                   const QString &symbolName, const QString &buttonText);
};
