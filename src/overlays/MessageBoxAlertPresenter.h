#pragma once

#include "platform/Alerts.h"

// The alerts as modal message boxes; the app installs it at start-up.
class MessageBoxAlertPresenter final : public AlertPresenter
{
public:
    void showWarning(const QString &title, const QString &message, const QString &symbolName,
                     const QString &buttonText) override;
    void beep() override;
};
