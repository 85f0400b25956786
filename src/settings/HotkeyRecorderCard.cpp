/*
 * A settings card that shows the current global shortcut and drives a HotkeyManager. The
 * constructor builds the labels and buttons and wires each button straight to a manager slot, so
 * clicks change nothing in the card itself. The manager's isRecordingChanged and
 * registrationLabelChanged signals both call render, which rewrites every changing text and button
 * state from the manager. The card reaches the manager only through the reference it was given.
 */
#include "settings/HotkeyRecorderCard.h"

#include "services/HotkeyManager.h"
#include "settings/PageStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Creates a named button owned by `parent`, so Qt deletes it with the card.
QPushButton *plainButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    // The card sits in pages with other buttons; Return must not press one of these.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Cards built without a manager all use the shared instance, so they show and change the same
// shortcut.
HotkeyRecorderCard::HotkeyRecorderCard(QWidget *parent)
    : HotkeyRecorderCard(HotkeyManager::shared(), parent)
{
}

HotkeyRecorderCard::HotkeyRecorderCard(HotkeyManager &manager, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_currentLabel(new QLabel(this))
    , m_recordButton(plainButton(u"recordButton"_s, this))
    , m_restoreButton(plainButton(u"restoreButton"_s, this))
    , m_cancelButton(plainButton(u"cancelButton"_s, this))
    , m_reportLabel(new QLabel(this))
    , m_hintLabel(new QLabel(this))
{
    m_currentLabel->setObjectName(u"currentShortcutLabel"_s);
    QFont headline = m_currentLabel->font();
    headline.setWeight(QFont::Medium);
    m_currentLabel->setFont(headline);

    m_restoreButton->setText(u"恢复默认快捷键"_s);
    m_cancelButton->setText(u"取消"_s);

    m_reportLabel->setObjectName(u"registrationLabel"_s);
    // The registration report comes from the manager; plain text keeps any markup-like characters
    // from being rendered.
    m_reportLabel->setTextFormat(Qt::PlainText);
    PageStyle::caption(m_reportLabel);
    m_hintLabel->setObjectName(u"hintLabel"_s);
    m_hintLabel->setText(u"快捷键至少需要包含一个修饰键，例如 Super、Alt、Ctrl 或 Shift。"_s);
    PageStyle::caption(m_hintLabel);
    // The shortcut's display value is also shown verbatim.
    m_currentLabel->setTextFormat(Qt::PlainText);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_recordButton, 0, Qt::AlignVCenter);
    buttons->addWidget(m_restoreButton, 0, Qt::AlignVCenter);
    buttons->addWidget(m_cancelButton, 0, Qt::AlignVCenter);
    buttons->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_currentLabel);
    column->addLayout(buttons);
    column->addWidget(m_reportLabel);
    column->addWidget(m_hintLabel);
    // The card takes the page's full width, while its height follows its rows.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // The record button gets no text here; render sets it from the recording state.
    connect(m_recordButton, &QPushButton::clicked, &m_manager, &HotkeyManager::beginRecording);
    connect(m_restoreButton, &QPushButton::clicked, &m_manager, &HotkeyManager::restoreDefaultHotkey);
    connect(m_cancelButton, &QPushButton::clicked, &m_manager, &HotkeyManager::cancelRecording);
    connect(&m_manager, &HotkeyManager::isRecordingChanged, this, &HotkeyRecorderCard::render);
    connect(&m_manager, &HotkeyManager::registrationLabelChanged, this, &HotkeyRecorderCard::render);
    // Renders once so the card matches the manager before any signal arrives.
    render();
}

void HotkeyRecorderCard::render()
{
    // One read of the recording state sets all three buttons, so they never disagree. While
    // recording, restore is disabled and cancel is shown; otherwise cancel is hidden.
    const bool recording = m_manager.isRecording();
    m_currentLabel->setText(u"当前快捷键："_s + m_manager.displayValue());
    m_recordButton->setText(recording ? u"请按下新快捷键"_s : u"设置快捷键"_s);
    m_restoreButton->setEnabled(!recording);
    m_cancelButton->setVisible(recording);
    m_reportLabel->setText(m_manager.registrationLabel());
}
