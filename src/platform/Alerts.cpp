#include "platform/Alerts.h"

namespace {
AlertPresenter *g_shared = nullptr;

// Until the app installs its presenter there is nobody to show an alert to.
class SilentAlertPresenter final : public AlertPresenter
{
public:
    void showWarning(const QString &, const QString &, const QString &, const QString &) override {}
    void beep() override {}
};
} // namespace

AlertPresenter &AlertPresenter::shared()
{
    static SilentAlertPresenter silent;
    return g_shared ? *g_shared : silent;
}

void AlertPresenter::setShared(AlertPresenter *presenter)
{
    g_shared = presenter;
}
