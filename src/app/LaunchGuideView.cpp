#include "app/LaunchGuideView.h"

#include "platform/Tasks.h"
#include "services/HotkeyManager.h"
#include "workflow/TranslationResourceChecker.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QLabel *verbatim(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

LaunchGuideView::LaunchGuideView(HotkeyManager &hotkeyManager, TranslationResourceChecker &checker,
                                 ShellActions actions, bool trayAvailable, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_hotkeyManager(hotkeyManager)
    , m_checker(checker)
    , m_actions(std::move(actions))
{
    setObjectName(u"launch-guide"_s);
    setWindowRole(u"launch-guide"_s);
    setWindowTitle(u"开始使用"_s);

    // The texts scroll when they are taller than the window; the buttons stay in view below
    // them.
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 0);
    stack->setSpacing(16);

    auto *title = verbatim(u"Quorvane已准备就绪"_s, content);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    // Without a tray there is no menu to quit from: the user learns the other ways. The
    // command is typed as shown, so a no-break space and word joiners keep a line break
    // out of it.
    auto *intro =
        verbatim(trayAvailable ? u"应用会常驻在系统托盘中，通过快捷键即可随时开始框选翻译。"_s
                               : u"应用会在后台常驻，通过快捷键即可随时开始框选翻译；在应用菜单中或用 "
                                 "quorvane\u00a0-\u2060-\u2060quit 退出。"_s,
                 content);
    intro->setWordWrap(true);
    intro->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(intro);

    auto *steps = new QGroupBox(u"如何开始"_s, content);
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setSpacing(8);
    for (const QString &step : {u"1. 先完成一次初始设置"_s, u"2. 按当前快捷键进入框选模式"_s,
                                u"3. 拖出需要翻译的区域"_s, u"4. 译文会显示在原位置附近"_s})
        stepsLayout->addWidget(verbatim(step, steps));
    stack->addWidget(steps);

    auto *state = new QGroupBox(u"当前状态"_s, content);
    auto *stateLayout = new QFormLayout(state);
    stateLayout->setVerticalSpacing(8);
    m_shortcut = verbatim({}, state);
    m_englishToChinese = verbatim({}, state);
    m_chineseToEnglish = verbatim({}, state);
    stateLayout->addRow(u"快捷键"_s, m_shortcut);
    stateLayout->addRow(u"EN -> ZH"_s, m_englishToChinese);
    stateLayout->addRow(u"ZH -> EN"_s, m_chineseToEnglish);
    stack->addWidget(state);

    auto *buttons = new QHBoxLayout;
    auto *start = new QPushButton(u"开始翻译"_s, this);
    auto *gettingStarted = new QPushButton(u"打开初始设置"_s, this);
    auto *preferences = new QPushButton(u"打开偏好设置"_s, this);
    m_dismiss = new QPushButton(u"我知道了"_s, this);
    m_dismiss->setDefault(true);
    for (QPushButton *button : {start, gettingStarted, preferences})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(m_dismiss);
    buttons->setContentsMargins(20, 0, 20, 0);
    stack->addStretch(1);

    auto *scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidget(content);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 20);
    frame->setSpacing(16);
    frame->addWidget(scroller, 1);
    frame->addLayout(buttons);

    connect(start, &QPushButton::clicked, this, [this] { m_actions.startSelection(); });
    connect(gettingStarted, &QPushButton::clicked, this,
            [this] { m_actions.showSettings(SettingsHubTab::gettingStarted); });
    connect(preferences, &QPushButton::clicked, this,
            [this] { m_actions.showSettings(SettingsHubTab::preferences); });
    connect(m_dismiss, &QPushButton::clicked, this, &QWidget::close);
    // Return presses "我知道了" wherever the focus is, as a default button does in a dialog.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, m_dismiss, &QPushButton::click);
    }

    const auto showShortcut = [this] { m_shortcut->setText(m_hotkeyManager.registrationLabel()); };
    connect(&m_hotkeyManager, &HotkeyManager::registrationLabelChanged, this, showShortcut);
    showShortcut();
    const auto showResources = [this] {
        m_englishToChinese->setText(m_checker.englishToChineseStatus());
        m_chineseToEnglish->setText(m_checker.chineseToEnglishStatus());
    };
    connect(&m_checker, &TranslationResourceChecker::englishToChineseStatusChanged, this, showResources);
    connect(&m_checker, &TranslationResourceChecker::chineseToEnglishStatusChanged, this, showResources);
    showResources();

    // The frame is 520 × 360, but this system's fonts and group boxes make the texts taller
    // than that: the guide grows until it shows them whole, as far as the screen allows.
    const int width = 520;
    // The natural height holds the texts at any width the guide may give them; the state
    // rows change their words once the first check answers.
    const int textsHeight = std::max(content->sizeHint().height(), content->heightForWidth(width));
    const int wanted =
        textsHeight + frame->spacing() + buttons->sizeHint().height() + frame->contentsMargins().bottom();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Room for the title bar a window manager adds.
    const int room = screen ? screen->availableGeometry().height() - 48 : wanted;
    setFixedSize(width, std::max(360, std::min(wanted, room)));

    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState appState) {
        if (appState == Qt::ApplicationActive && isVisible())
            startResourceCheck();
    });
}

void LaunchGuideView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        startResourceCheck();
}

void LaunchGuideView::startResourceCheck()
{
    // The checker is shared and outlives the guide; it ignores a check while one runs.
    TranslationResourceChecker *checker = &m_checker;
    Tasks::startOnMainThread([checker]() -> QCoro::Task<> { co_await checker->refresh(); });
}
