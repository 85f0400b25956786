#include "settings/SettingsHubView.h"

#include "platform/Symbols.h"
#include "settings_store/SettingsStore.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPalette>
#include <QScrollArea>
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
    // The selected row is drawn in the highlight colour: its symbol takes the row's text
    // colour there, or it would vanish into the highlight.
    const QColor symbolColor = palette().color(QPalette::Highlight);
    const QColor selectedSymbolColor = palette().color(QPalette::HighlightedText);
    for (const SettingsHubTab tab : allCases<SettingsHubTab>()) {
        const QString symbol = SettingsHubTabs::systemImage(tab);
        QIcon icon(Symbols::pixmap(symbol, symbolColor, 18));
        icon.addPixmap(Symbols::pixmap(symbol, selectedSymbolColor, 18), QIcon::Selected);
        auto *item = new QListWidgetItem(icon, SettingsHubTabs::title(tab), m_sidebar);
        item->setData(Qt::UserRole, rawValue(tab));
        item->setSizeHint(QSize(0, 32));
    }
    split->addWidget(m_sidebar);

    // A page taller than the window (the first-run page at the window's first size, or
    // with a larger font) scrolls rather than squeezing its rows.
    auto *scroller = new QScrollArea(split);
    scroller->setObjectName(QStringLiteral("settingsDetail"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The page sits in a row of its own beside a stretch, so that its height is asked
    // for at its own width, not at the column's.
    auto *detail = new QWidget;
    auto *detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    m_detail = new QHBoxLayout;
    m_detail->setContentsMargins(0, 0, 0, 0);
    m_detail->addStretch(1);
    detailColumn->addLayout(m_detail);
    detailColumn->addStretch(1);
    scroller->setWidget(detail);
    split->addWidget(scroller);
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
    m_detail->insertWidget(0, m_page, 0, Qt::AlignTop);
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
