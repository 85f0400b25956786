/*
 * Builds the preferences page as a fixed 560 by 560 widget. It holds a scroll area over one column
 * of six cards; the translation card comes from its own class and the others from the build
 * helpers here. Simple options are tied to settings keys through the binding helpers. Launch at
 * login is read back from its manager after each click and on the manager's change signals. Each
 * non-spontaneous show, and each return of the application to the active state, refreshes the
 * launch-at-login state and starts a resource check; only a show also asks the translation card to
 * settle its stored model.
 */
#include "settings/SettingsView.h"

#include "core/OverlayDimLevel.h"
#include "core/SettingsHubTab.h"
#include "platform/Tasks.h"
#include "services/HotkeyManager.h"
#include "services/LaunchAtLoginManager.h"
#include "settings/HotkeyRecorderCard.h"
#include "settings/SettingsBinding.h"
#include "settings/SettingsCards.h"
#include "settings/TranslationSettingsCard.h"
#include "settings_store/SettingsStore.h"
#include "workflow/TranslationResourceChecker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SettingsView::SettingsView(HotkeyManager &hotkeyManager,
                           TranslationResourceChecker &translationResourceChecker,
                           LaunchAtLoginManager &launchAtLoginManager, SettingsStore &settings,
                           DeepSeekKeyStore &keyStore, DeepSeekTranslator translator, QWidget *parent)
    : QWidget(parent)
    , m_hotkeyManager(hotkeyManager)
    , m_translationResourceChecker(translationResourceChecker)
    , m_launchAtLoginManager(launchAtLoginManager)
    , m_settings(settings)
{
    setObjectName(u"preferencesPage"_s);
    // The page keeps this size whatever its cards need; taller content stays inside the scroll
    // area built below.
    setFixedSize(560, 560);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto *content = new QWidget;
    content->setObjectName(u"preferencesColumn"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *title = new QLabel(u"偏好设置"_s, content);
    title->setObjectName(u"pageTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(30);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setContentsMargins(0, 0, 0, 4);
    column->addWidget(title);

    // Cards appear top to bottom in the order they are added. The translation card is kept in a
    // member because showEvent calls it.
    column->addWidget(buildGeneralCard());
    column->addWidget(buildHotkeyCard());
    m_translationCard = new TranslationSettingsCard(m_settings, keyStore, std::move(translator), content);
    column->addWidget(m_translationCard);
    column->addWidget(buildResourcesCard());
    column->addWidget(buildDisplayCard());
    column->addWidget(buildAboutCard());
    column->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"preferencesScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column is stretched to the viewport's width, so the cards take the page's width rather
    // than their own.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // The cards' rounded corners sit on the window's own colour.
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    content->setBackgroundRole(QPalette::Window);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addWidget(scroll);

    // The page is the receiver context, so the connection ends when the page is destroyed. Each
    // return of the application to the active state rereads what the page shows.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshOnActivation();
    });
}

// Created without a parent; the card that adds it becomes its owner. The binding ties its check
// state to the key in the page's store.
QCheckBox *SettingsView::boundToggle(const QString &text, const QString &objectName, const SettingKey &key)
{
    auto *toggle = new QCheckBox(text);
    toggle->setObjectName(objectName);
    SettingsBinding::bindToggle(toggle, key, m_settings);
    return toggle;
}

QWidget *SettingsView::buildGeneralCard()
{
    auto *card = new SettingsCards::Card(u"通用"_s, u"控制启动方式和基础状态。"_s);
    card->setObjectName(u"generalCard"_s);

    card->addItem(boundToggle(u"已完成初始设置"_s, u"firstRunToggle"_s, SettingsKeys::hasCompletedFirstRun));

    // The toggle shows what the manager read back, not what was clicked: a refused change
    // springs back.
    m_launchToggle = new QCheckBox(u"开机自动启动"_s, card);
    m_launchToggle->setObjectName(u"launchAtLoginToggle"_s);
    // Starts from the manager's current state, not from a settings key.
    m_launchToggle->setChecked(m_launchAtLoginManager.isEnabled());
    connect(m_launchToggle, &QCheckBox::clicked, this, [this](bool checked) {
        m_launchAtLoginManager.setEnabled(checked);
        m_launchToggle->setChecked(m_launchAtLoginManager.isEnabled());
    });
    // The toggle is the context object, so this connection is dropped together with the toggle. It
    // picks up changes that did not come from this page's own clicks.
    connect(&m_launchAtLoginManager, &LaunchAtLoginManager::isEnabledChanged, m_launchToggle,
            [this] { m_launchToggle->setChecked(m_launchAtLoginManager.isEnabled()); });
    card->addItem(m_launchToggle);

    // The badge text comes from the manager and is replaced on every statusMessageChanged.
    m_launchBadge = SettingsCards::statusBadge(m_launchAtLoginManager.statusMessage());
    m_launchBadge->setObjectName(u"launchAtLoginBadge"_s);
    connect(&m_launchAtLoginManager, &LaunchAtLoginManager::statusMessageChanged, m_launchBadge,
            [this] { m_launchBadge->setText(m_launchAtLoginManager.statusMessage()); });
    card->addItem(SettingsCards::labelledRow(u"启动状态"_s, m_launchBadge, card));

    card->addItem(SettingsCards::note(
        u"如果没有成功设置开机启动，请确认自动启动目录（~/.config/autostart）可以写入后重新打开。"_s, card));
    return card;
}

QWidget *SettingsView::buildHotkeyCard()
{
    auto *card = new SettingsCards::Card(u"快捷键"_s, u"设置你最顺手的唤起方式。"_s);
    card->setObjectName(u"hotkeyCard"_s);
    card->addItem(new HotkeyRecorderCard(m_hotkeyManager, card));
    return card;
}

QWidget *SettingsView::buildResourcesCard()
{
    auto *card = new SettingsCards::Card(u"翻译资源"_s, u"在单独窗口中管理语言资源。"_s);
    card->setObjectName(u"resourcesCard"_s);

    card->addItem(boundToggle(u"启动时检查翻译资源"_s, u"launchCheckToggle"_s,
                              SettingsKeys::checksTranslationResourcesOnLaunch));

    // The hub follows the key and puts the resources page in this page's place.
    auto *open = new QPushButton(u"打开翻译资源"_s, card);
    open->setObjectName(u"openResourcesButton"_s);
    // Not auto-default, so the button does not take the default role when it gets focus.
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this,
            [this] { m_settings.setSettingsHubTab(SettingsHubTab::resources); });
    auto *row = new QHBoxLayout;
    row->addWidget(open);
    row->addStretch(1);
    card->addItem(row);

    card->addItem(
        SettingsCards::note(u"语言资源的下载、状态查看和手动刷新都在“翻译资源”窗口中完成。"_s, card));
    return card;
}

QWidget *SettingsView::buildDisplayCard()
{
    auto *card = new SettingsCards::Card(u"显示效果"_s, u"调整框选时周边遮罩的深浅。"_s);
    card->setObjectName(u"displayCard"_s);

    auto *picker = new QComboBox;
    picker->setObjectName(u"dimLevelPicker"_s);
    picker->setFixedWidth(220);
    // One item per dim level, in DimLevels::allCases order, each carrying its raw value as item
    // data. The items exist before the picker is bound to overlayDimLevel.
    for (const OverlayDimLevel level : DimLevels::allCases)
        picker->addItem(DimLevels::label(level), DimLevels::rawValue(level));
    SettingsBinding::bindCombo(picker, SettingsKeys::overlayDimLevel, m_settings);
    card->addItem(SettingsCards::labelledRow(u"遮罩深浅"_s, picker, card));
    card->addItem(SettingsCards::note(u"从浅到深共 5 档，默认是“标准”。"_s, card));
    return card;
}

QWidget *SettingsView::buildAboutCard()
{
    auto *card = new SettingsCards::Card(u"关于"_s, u"查看当前版本和项目主页。"_s);
    card->setObjectName(u"aboutCard"_s);

    // A flat button drawn in the palette's link colour so that it reads as a link; a click opens
    // githubURL with the desktop's handler.
    auto *version = new QPushButton(versionLabel(), card);
    version->setObjectName(u"versionButton"_s);
    version->setFlat(true);
    version->setAutoDefault(false);
    version->setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = version->palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    version->setPalette(linkPalette);
    connect(version, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(githubURL); });

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"当前版本"_s, card));
    row->addStretch(1);
    row->addWidget(version);
    card->addItem(row);
    card->addItem(SettingsCards::note(u"点击版本号可打开 GitHub 项目页面。"_s, card));
    return card;
}

QString SettingsView::versionLabel(const QString &shortVersion, const QString &buildNumber)
{
    // Example: ("1.2", "") gives "1.2 (-)", and ("", "") gives "- (-)".
    const auto orHyphen = [](const QString &text) { return text.isEmpty() ? u"-"_s : text; };
    return orHyphen(shortVersion) + u" ("_s + orHyphen(buildNumber) + u")"_s;
}

QString SettingsView::versionLabel()
{
    // QUORVANE_VERSION and QUORVANE_BUILD_NUMBER must expand to string literals, as QStringLiteral
    // requires.
    return versionLabel(QStringLiteral(QUORVANE_VERSION), QStringLiteral(QUORVANE_BUILD_NUMBER));
}

void SettingsView::showEvent(QShowEvent *event)
{
    // The base handler runs first, for every show, spontaneous or not.
    QWidget::showEvent(event);
    // A window shown again by the window manager is no new appearance of the page.
    if (event->spontaneous())
        return;
    // Order: the launch state is reread, then the stored model is checked against the models the
    // card offers, then a resource check starts.
    m_launchAtLoginManager.refresh();
    m_translationCard->syncDeepSeekDefaults();
    startResourceCheck();
}

void SettingsView::refreshOnActivation()
{
    // Activation leaves the model choice alone and only rereads the launch-at-login state and the
    // resources.
    m_launchAtLoginManager.refresh();
    startResourceCheck();
}

void SettingsView::startResourceCheck()
{
    // The check outlives the page when the page goes first; the checker does not.
    Tasks::startOnMainThread(
        [checker = QPointer<TranslationResourceChecker>(&m_translationResourceChecker)]() -> QCoro::Task<> {
            // Checked once, before the await; if the checker is already gone, no refresh runs.
            if (checker)
                co_await checker->refresh();
        });
}
