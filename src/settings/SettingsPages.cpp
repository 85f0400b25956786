#include "settings/SettingsPages.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

QWidget *createSettingsPage(SettingsHubTab tab, const SettingsPageServices &services, QWidget *parent)
{
    Q_UNUSED(services);
    // Until the pages themselves arrive, each shows its title.
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *title = new QLabel(SettingsHubTabs::title(tab), page);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);
    return page;
}
