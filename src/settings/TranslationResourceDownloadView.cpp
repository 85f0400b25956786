/*
 * Builds the fixed 420 by 300 resources page and runs preparations of the local engine, one
 * language pair per press. Each press records the pair, shows a preparing message, increments a
 * generation counter and hands a fresh session from the engine to a detached coroutine. That
 * coroutine writes back to the page only if the page still exists and no later press has started.
 * On success it asks the shared checker to refresh, which the status rows follow.
 */
#include "settings/TranslationResourceDownloadView.h"

#include "settings/PageStyle.h"
#include "settings/ResourceStatusRows.h"
#include "workflow/TranslationResourceChecker.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TranslationResourceDownloadView::TranslationResourceDownloadView(TranslationResourceChecker &checker,
                                                                 LocalTranslation::Engine &engine,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_checker(checker)
    , m_engine(&engine)
    , m_downloadStatus(u"请选择需要准备的翻译资源。"_s)
    , m_statusLabel(PageStyle::plainLabel(m_downloadStatus, u"downloadStatus"_s, this))
{
    setObjectName(u"translationResourceDownloadView"_s);

    auto *title = PageStyle::plainLabel(u"翻译资源"_s, u"title"_s, this);
    PageStyle::title(title, 1.15);
    auto *intro = PageStyle::plainLabel(
        u"本机翻译由这台电脑上的翻译服务完成，第一次使用前需要准备它的模型。你可以在这里提前准备。"_s,
        u"intro"_s, this);
    PageStyle::secondary(intro);

    auto *englishToChinese = new QPushButton(u"准备 英文 -> 中文"_s, this);
    englishToChinese->setObjectName(u"prepareEnglishToChineseButton"_s);
    auto *chineseToEnglish = new QPushButton(u"准备 中文 -> 英文"_s, this);
    chineseToEnglish->setObjectName(u"prepareChineseToEnglishButton"_s);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {englishToChinese, chineseToEnglish}) {
        button->setAutoDefault(false);
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    // Each button passes the source code, the target code and the message shown while its run is
    // under way.
    connect(englishToChinese, &QPushButton::clicked, this,
            [this] { prepare(u"en"_s, u"zh-Hans"_s, u"正在准备英文到中文的翻译资源..."_s); });
    connect(chineseToEnglish, &QPushButton::clicked, this,
            [this] { prepare(u"zh-Hans"_s, u"en"_s, u"正在准备中文到英文的翻译资源..."_s); });

    auto *statusBox = new QGroupBox(u"当前资源状态"_s, this);
    auto *boxLayout = new QVBoxLayout(statusBox);
    boxLayout->setContentsMargins(10, 6, 10, 8);
    // The rows are given the shared checker and show its latest result.
    boxLayout->addWidget(new ResourceStatusRows(m_checker, u"刷新资源状态"_s, statusBox));

    QFont subheadline = m_statusLabel->font();
    // Example: a 13-point default font becomes 11.96 points.
    subheadline.setPointSizeF(subheadline.pointSizeF() * 0.92);
    m_statusLabel->setFont(subheadline);
    m_statusLabel->setWordWrap(true);
    auto *note = PageStyle::plainLabel(u"准备完成后，这里的状态会自动更新。"_s, u"note"_s, this);
    PageStyle::caption(note);

    // Tighter than the other pages, so that everything fits the fixed frame at the usual
    // font sizes; a larger font scrolls instead of squeezing the rows away.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 10);
    column->setSpacing(6);
    column->addWidget(title);
    column->addWidget(intro);
    column->addLayout(buttons);
    column->addWidget(statusBox);
    column->addWidget(m_statusLabel);
    column->addWidget(note);

    // The inset stack sits centred in the fixed frame.
    auto *scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setAlignment(Qt::AlignCenter);
    scroller->setWidget(content);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(scroller);
    // Set after the layout is installed; content beyond this frame stays inside the scroll area.
    setFixedSize(420, 300);
}

void TranslationResourceDownloadView::prepare(const QString &source, const QString &target,
                                              const QString &preparingText)
{
    // Recorded before the run starts, so configuration() reports the last pair pressed even while
    // it is still preparing or if it fails.
    m_configuration = LocalTranslation::Configuration{source, target};
    setDownloadStatus(preparingText);
    // Pre-increment means the first press runs as generation 1. Suppose English to Chinese (1) is
    // still running when Chinese to English (2) is pressed: run 1, finishing later, finds the
    // counter at 2 and leaves the status alone. The session is moved into the coroutine and lives
    // until the run ends.
    runPreparation(QPointer<TranslationResourceDownloadView>(this), ++m_generation,
                   m_engine->makeSession(*m_configuration), &m_checker);
}

QCoro::Task<> TranslationResourceDownloadView::runPreparation(
    QPointer<TranslationResourceDownloadView> page, quint64 generation,
    std::unique_ptr<LocalTranslation::Session> session, TranslationResourceChecker *checker)
{
    const std::optional<LocalTranslation::Error> error = co_await session->prepareTranslation();
    // Evaluated once, after the await; the page pointer is null if the page was destroyed during
    // preparation.
    const bool current = page && page->m_generation == generation;
    if (error) {
        if (current)
            page->setDownloadStatus(u"准备失败："_s + error->localizedDescription());
        // A failed run ends here without refreshing the checker.
        co_return;
    }
    if (current)
        page->setDownloadStatus(u"翻译资源已准备完成。"_s);
    // The checker lives on after the page; the rows of whatever page shows it follow.
    co_await checker->refresh();
}

void TranslationResourceDownloadView::setDownloadStatus(const QString &text)
{
    // The stored text and the label are set together, so downloadStatus() matches what is on
    // screen.
    m_downloadStatus = text;
    m_statusLabel->setText(text);
}
