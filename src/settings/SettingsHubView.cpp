#include "settings/SettingsHubView.h"

#include "platform/Symbols.h"
#include "settings_store/SettingsStore.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPalette>
#include <QSplitter>
#include <QVBoxLayout>

SettingsHubView::SettingsHubView(const SettingsPageServices &services, SettingsStore &store, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_store(store)
    , m_sidebar(new QListWidget)
    , m_detail(nullptr)
{
    setMinimumSize(880, 620);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setIconSize(QSize(18, 18));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    const QColor symbolColor = palette().color(QPalette::Highlight);
    for (const SettingsHubTab tab : allCases<SettingsHubTab>()) {
        auto *item = new QListWidgetItem(QIcon(Symbols::pixmap(SettingsHubTabs::systemImage(tab), symbolColor, 18)),
                                         SettingsHubTabs::title(tab), m_sidebar);
        item->setData(Qt::UserRole, rawValue(tab));
        item->setSizeHint(QSize(0, 32));
    }
    split->addWidget(m_sidebar);

    auto *detail = new QWidget(split);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    split->addWidget(detail);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 680});

    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &SettingsHubView::sidebarSelectionChanged);
    connect(&m_store, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsKeys::settingsHubTab)
            followStore();
    });
    followStore();
}

SettingsHubTab SettingsHubView::selectedTab() const
{
    return m_store.settingsHubTab();
}

void SettingsHubView::followStore()
{
    const SettingsHubTab tab = selectedTab();
    const int row = int(tab);
    if (m_sidebar->currentRow() != row || m_sidebar->selectedItems().isEmpty()) {
        m_syncingSidebar = true;
        m_sidebar->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        m_syncingSidebar = false;
    }
    if (m_page && m_pageTab == tab)
        return;
    // The old page may be the one whose handler wrote the key, still running below us:
    // it goes when control is back in the event loop.
    if (m_page) {
        m_detail->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_pageTab = tab;
    m_page = createSettingsPage(tab, m_services, m_detail->parentWidget());
    m_detail->addWidget(m_page, 0, Qt::AlignTop | Qt::AlignLeft);
    m_page->show();
    Q_EMIT pageChanged();
}

void SettingsHubView::sidebarSelectionChanged()
{
    if (m_syncingSidebar)
        return;
    const QList<QListWidgetItem *> selected = m_sidebar->selectedItems();
    // An emptied selection stores the preferences page; the rows are in the tabs' order.
    const SettingsHubTab tab = selected.isEmpty()
                                   ? SettingsHubTab::preferences
                                   : allCases<SettingsHubTab>().at(std::size_t(m_sidebar->row(selected.first())));
    m_store.setSettingsHubTab(tab);
}
