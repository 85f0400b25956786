#include "services/HotkeyManager.h"

#include "platform/HotkeyRegistrar.h"
#include "platform/KeyCodes.h"
#include "platform/KeyboardLayout.h"
#include "platform/SharedInstance.h"
#include "platform/Tasks.h"
#include "settings_store/SettingsStore.h"
#include "workflow/AppWorkflow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString refusalText = u"快捷键至少要包含 Super / Alt / Ctrl / Shift"_s;

// The four modifiers of a shortcut: the word the settings file keeps (the stored form
// stays the same on every system) and the word the user reads here.
struct ModifierWord {
    quint32 carbonBit;
    QStringView stored;
    QStringView shown;
};
constexpr ModifierWord command{KeyCodes::carbonCommand, u"Command", u"Super"};
constexpr ModifierWord option{KeyCodes::carbonOption, u"Option", u"Alt"};
constexpr ModifierWord control{KeyCodes::carbonControl, u"Control", u"Ctrl"};
constexpr ModifierWord shift{KeyCodes::carbonShift, u"Shift", u"Shift"};
// Each wording lists them in its own fixed order: the file's order never changes, and the
// desktops here name Ctrl before Alt ("Ctrl+Alt+2").
constexpr ModifierWord storedOrder[] = {command, option, control, shift};
constexpr ModifierWord shownOrder[] = {command, control, option, shift};

enum class Wording { stored, shown };

QString displayString(quint32 mask, const QString &keyName, Wording wording)
{
    QStringList parts;
    for (const ModifierWord &word : wording == Wording::stored ? storedOrder : shownOrder) {
        if (mask & word.carbonBit)
            parts.append((wording == Wording::stored ? word.stored : word.shown).toString());
    }
    parts.append(keyName);
    return parts.join(u'+');
}

// A stored display text in the words read here, in their order when every part before
// the key name (the last part, which stays) is a modifier's stored word.
QString shownWording(const QString &stored)
{
    QStringList parts = stored.split(u'+');
    quint32 mask = 0;
    bool allModifiers = true;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto word = std::find_if(std::begin(storedOrder), std::end(storedOrder),
                                       [&](const ModifierWord &w) { return parts[i] == w.stored; });
        if (word == std::end(storedOrder)) {
            allModifiers = false;
            continue;
        }
        mask |= word->carbonBit;
        parts[i] = word->shown.toString();
    }
    return allModifiers ? displayString(mask, parts.constLast(), Wording::shown) : parts.join(u'+');
}
constexpr Qt::KeyboardModifiers shortcutModifiers =
    Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier;

// Keys that only modify another key. They count as no key press of their own, so they
// neither end nor disturb a recording.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

// The recording's key monitor: every key press reaching the application goes to the
// manager, which consumes it.
class HotkeyManager::RecordingMonitor : public QObject
{
public:
    explicit RecordingMonitor(HotkeyManager *manager)
        : m_manager(manager)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_manager || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (isModifierKey(key->key()))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claim the press so that no shortcut of an open window fires instead.
            event->accept();
            return true;
        }
        return m_manager->handleRecording(key);
    }

private:
    QPointer<HotkeyManager> m_manager;
};

HotkeyManager &HotkeyManager::shared()
{
    return SharedInstance<HotkeyManager>::get();
}

HotkeyManager::HotkeyManager(HotkeyRegistrar &registrar, SettingsStore &settings,
                             std::function<void()> trigger, QObject *parent)
    : QObject(parent)
    , m_registrar(registrar)
    , m_settings(settings)
    , m_registrationLabel(u"尚未注册"_s)
    , m_trigger(trigger ? std::move(trigger) : [] { AppWorkflow::shared().handleHotkeyTrigger(); })
{
    seedDefaultsIfNeeded();
    installEventHandlerIfNeeded();
    registerSavedHotkey();
}

HotkeyManager::~HotkeyManager()
{
    if (m_recordingMonitor && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(m_recordingMonitor.get());
}

QString HotkeyManager::displayValue() const
{
    const QString stored = m_settings.hotkeyDisplay();
    const std::optional<quint32> keyCode = m_settings.hotkeyKeyCode();
    const std::optional<quint32> mask = m_settings.hotkeyModifiers();
    if (keyCode && mask && !(*mask & ~KeyCodes::carbonModifierBits)) {
        // A text that names the stored keys (by the US layout, or by the layout in use, as
        // a recording writes it) is named afresh by the layout in use now; any other text
        // is shown as it is stored.
        const std::optional<quint8> x11KeyCode = KeyCodes::x11KeyCode(*keyCode);
        const QString current =
            keyName(*keyCode, x11KeyCode ? KeyboardLayout::keyText(*x11KeyCode) : std::nullopt, {});
        const QString us = keyName(*keyCode, std::nullopt, {});
        if (stored == displayString(*mask, current, Wording::stored)
            || stored == displayString(*mask, us, Wording::stored))
            return displayString(*mask, current, Wording::shown);
    }
    return shownWording(stored);
}

void HotkeyManager::seedDefaultsIfNeeded()
{
    SettingsStore &store = m_settings;
    // A key code or mask that is no unsigned 32-bit number (negative, too large, a
    // fraction, text) counts as absent, so the default shortcut takes its place.
    bool chordSeeded = false;
    if (!store.contains(SettingsKeys::hotkeyKeyCode) || !store.hotkeyKeyCode()) {
        store.setHotkeyKeyCode(defaultKeyCode);
        chordSeeded = true;
    }
    if (!store.contains(SettingsKeys::hotkeyModifiers) || !store.hotkeyModifiers()) {
        store.setHotkeyModifiers(defaultModifiers);
        chordSeeded = true;
    }
    // The text written here names the chord that is registered: a text kept beside a key or
    // mask that had to be replaced named another one.
    if (chordSeeded || !store.contains(SettingsKeys::hotkeyDisplay) || store.hotkeyDisplay().isEmpty()) {
        const quint32 keyCode = store.hotkeyKeyCode().value_or(defaultKeyCode);
        store.setHotkeyDisplay(displayString(store.hotkeyModifiers().value_or(defaultModifiers),
                                             keyName(keyCode, std::nullopt, {}), Wording::stored));
    }
}

void HotkeyManager::installEventHandlerIfNeeded()
{
    if (m_handlerInstalled)
        return;
    connect(&m_registrar, &HotkeyRegistrar::pressed, this, &HotkeyManager::handlePress);
    m_handlerInstalled = true;
}

void HotkeyManager::handlePress()
{
    // The trigger runs after the press has been handled, never inside the event filter.
    Tasks::startOnMainThread([manager = QPointer<HotkeyManager>(this)]() -> QCoro::Task<> {
        if (manager)
            manager->handleHotkeyTriggered();
        co_return;
    });
}

void HotkeyManager::registerSavedHotkey()
{
    unregisterHotkey();
    const std::optional<quint32> keyCode = m_settings.hotkeyKeyCode();
    const std::optional<quint32> modifiers = m_settings.hotkeyModifiers();
    // A bare key would be taken from every application; the recorder refuses one too.
    const bool hasModifier = modifiers && (*modifiers & KeyCodes::carbonModifierBits);
    m_registered = keyCode && hasModifier && m_registrar.registerHotkey(*keyCode, *modifiers);
    if (m_registered)
        setRegistrationLabel(u"已注册 "_s + displayValue());
    else
        setRegistrationLabel(displayValue() + u" 注册失败"_s);
}

void HotkeyManager::unregisterHotkey()
{
    if (!m_registered)
        return;
    m_registrar.unregisterHotkey();
    m_registered = false;
}

void HotkeyManager::handleHotkeyTriggered()
{
    if (m_trigger)
        m_trigger();
}

void HotkeyManager::beginRecording()
{
    if (m_isRecording)
        return;
    setIsRecording(true);
    setRegistrationLabel(u"请按下新的快捷键"_s);
    m_recordingMonitor = std::make_unique<RecordingMonitor>(this);
    QCoreApplication::instance()->installEventFilter(m_recordingMonitor.get());
}

bool HotkeyManager::handleRecording(QKeyEvent *event)
{
    const std::optional<quint32> keyCode = KeyCodes::macKeyCode(event->nativeScanCode());
    // Escape by its key too: an event without a scan code (re-sent by an input method)
    // still cancels.
    if (keyCode == KeyCodes::macEscape || event->key() == Qt::Key_Escape) {
        cancelRecording();
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & shortcutModifiers;
    if (!modifiers) {
        setRegistrationLabel(refusalText);
        return true;
    }
    // A key with no place in the saved shortcut (no stored key code) cannot be stored;
    // the recording waits for another one.
    if (!keyCode)
        return true;
    const quint32 mask = carbonModifiers(modifiers);
    const QString name = keyName(*keyCode, KeyboardLayout::keyText(event->nativeScanCode()), event->text());
    saveHotkey(*keyCode, mask, displayString(mask, name, Wording::stored));
    stopRecording();
    registerSavedHotkey();
    return true;
}

void HotkeyManager::cancelRecording()
{
    if (!m_isRecording)
        return;
    stopRecording();
    setRegistrationLabel(u"已取消录制"_s);
}

void HotkeyManager::stopRecording()
{
    if (m_recordingMonitor) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(m_recordingMonitor.get());
        // The monitor may be the caller (a key press it is filtering): delete it later.
        m_recordingMonitor.release()->deleteLater();
    }
    setIsRecording(false);
}

void HotkeyManager::restoreDefaultHotkey()
{
    saveHotkey(defaultKeyCode, defaultModifiers, defaultDisplay);
    registerSavedHotkey();
}

void HotkeyManager::saveHotkey(quint32 keyCode, quint32 modifiers, const QString &display)
{
    SettingsStore &store = m_settings;
    store.setHotkeyKeyCode(keyCode);
    store.setHotkeyModifiers(modifiers);
    store.setHotkeyDisplay(display);
}

quint32 HotkeyManager::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::MetaModifier)
        mask |= KeyCodes::carbonCommand;
    if (modifiers & Qt::AltModifier)
        mask |= KeyCodes::carbonOption;
    if (modifiers & Qt::ControlModifier)
        mask |= KeyCodes::carbonControl;
    if (modifiers & Qt::ShiftModifier)
        mask |= KeyCodes::carbonShift;
    return mask;
}

QString HotkeyManager::keyName(quint32 keyCode, const std::optional<QString> &layoutText,
                               const QString &eventText)
{
    switch (keyCode) {
    case KeyCodes::macSpace:
        return u"Space"_s;
    case KeyCodes::macReturn:
        return u"Return"_s;
    case KeyCodes::macTab:
        return u"Tab"_s;
    case KeyCodes::macDelete:
        return u"Delete"_s;
    default:
        break;
    }
    // Control characters and blanks are no name.
    const auto printable = [](const QString &text) {
        return !text.isEmpty()
            && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint() && !c.isSpace(); });
    };
    // The layout in use names the key as its cap reads; without one to ask, the US layout
    // the key codes come from does.
    if (layoutText) {
        if (printable(*layoutText))
            return layoutText->toUpper();
    } else if (const QString character = KeyCodes::usCharacter(keyCode); !character.isEmpty()) {
        return character.toUpper();
    }
    if (printable(eventText))
        return eventText.toUpper();
    return u"Key"_s + QString::number(keyCode);
}

void HotkeyManager::setRegistrationLabel(const QString &value)
{
    m_registrationLabel = value;
    Q_EMIT registrationLabelChanged();
}

void HotkeyManager::setIsRecording(bool value)
{
    m_isRecording = value;
    Q_EMIT isRecordingChanged();
}
