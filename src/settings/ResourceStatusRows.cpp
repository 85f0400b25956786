/*
 * Shows a TranslationResourceChecker's findings as a three-row form with a check button under it.
 * Each of the checker's four change signals calls render, which rewrites all three labels and the
 * button from the checker's current values. The button starts the checker's refresh through Tasks;
 * the rows themselves never store a result.
 */
#include "settings/ResourceStatusRows.h"

#include "platform/Tasks.h"
#include "settings/PageStyle.h"
#include "workflow/TranslationResourceChecker.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ResourceStatusRows::ResourceStatusRows(TranslationResourceChecker &checker, const QString &idleTitle,
                                       QWidget *parent)
    : QWidget(parent)
    , m_checker(checker)
    , m_idleTitle(idleTitle)
    , m_englishToChinese(PageStyle::plainLabel({}, u"englishToChineseStatus"_s, this))
    , m_chineseToEnglish(PageStyle::plainLabel({}, u"chineseToEnglishStatus"_s, this))
    , m_lastChecked(PageStyle::plainLabel({}, u"lastCheckedLabel"_s, this))
    , m_checkButton(new QPushButton(this))
{
    m_checkButton->setObjectName(u"checkResourcesButton"_s);
    // Pages hold other buttons, so pressing Return must not start a check.
    m_checkButton->setAutoDefault(false);

    auto *rows = new QFormLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setVerticalSpacing(8);
    // Row titles sit at the leading edge.
    rows->setLabelAlignment(Qt::AlignLeading);
    rows->setFormAlignment(Qt::AlignLeading | Qt::AlignTop);
    rows->addRow(u"EN -> ZH"_s, m_englishToChinese);
    rows->addRow(u"ZH -> EN"_s, m_chineseToEnglish);
    rows->addRow(u"最近检查"_s, m_lastChecked);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addLayout(rows);
    column->addWidget(m_checkButton, 0, Qt::AlignLeading);

    // The lambda captures the checker rather than this, so the started task never reaches back
    // into the rows.
    connect(m_checkButton, &QPushButton::clicked, this,
            [checker = &m_checker] { Tasks::startOnMainThread([checker] { return checker->refresh(); }); });
    connect(&m_checker, &TranslationResourceChecker::englishToChineseStatusChanged, this,
            &ResourceStatusRows::render);
    connect(&m_checker, &TranslationResourceChecker::chineseToEnglishStatusChanged, this,
            &ResourceStatusRows::render);
    connect(&m_checker, &TranslationResourceChecker::lastCheckedLabelChanged, this,
            &ResourceStatusRows::render);
    connect(&m_checker, &TranslationResourceChecker::isCheckingChanged, this, &ResourceStatusRows::render);
    // Fills the rows once so they show the checker's state before any signal.
    render();
}

void ResourceStatusRows::render()
{
    m_englishToChinese->setText(m_checker.englishToChineseStatus());
    m_chineseToEnglish->setText(m_checker.chineseToEnglishStatus());
    m_lastChecked->setText(m_checker.lastCheckedLabel());
    const bool checking = m_checker.isChecking();
    m_checkButton->setText(checking ? u"检查中..."_s : m_idleTitle);
    // While a check runs, the disabled button cannot start an overlapping refresh from these rows.
    m_checkButton->setEnabled(!checking);
}
