#pragma once

#include <QString>

// Modal warning alerts and the system beep. The workflow reports every failure through
// this seam, so tests replace it and never wait on a modal loop.
class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;
    // Warning style, the symbol as icon, one button; returns when the user presses it.
    virtual void showWarning(const QString &title, const QString &message, const QString &symbolName,
                             const QString &buttonText) = 0;
    virtual void beep() = 0;
    // An alert is on screen, waiting for its answer.
    virtual bool isShowing() const = 0;
};
