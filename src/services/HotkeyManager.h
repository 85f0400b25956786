#pragma once

#include "platform/KeyCodes.h"
#include "settings_store/SettingsStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HotkeyRegistrar;
class SettingsStore;
class QKeyEvent;

// The one system-wide shortcut that starts a translation. It lives in three settings keys
// (a virtual key code, a modifier mask and the text shown for it), written
// only here. The manager registers it through its registrar, calls the
// workflow's trigger for each press, records a new shortcut on request and publishes a
// status text worded for the user. Main thread only.
class HotkeyManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString registrationLabel READ registrationLabel NOTIFY registrationLabelChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
public:
    // Ctrl+Alt+2: desktops keep Super with the digits for their docks, or swallow every
    // Super chord, so a fresh user's Super+2 would never arrive. A stored Super+2 stays.
    static inline const QString defaultDisplay = SettingsKeys::hotkeyDisplay.directFallback.toString();
    static constexpr quint32 defaultKeyCode = 19;
    static constexpr quint32 defaultModifiers = KeyCodes::carbonControl | KeyCodes::carbonOption;

    // The application's manager, built at start-up.
    static HotkeyManager &shared();

    // Seeds the keys in `settings`, connects the press handler and registers the saved
    // shortcut. `trigger` is what a press starts (none: the shared workflow's trigger); it
    // is in place before the shortcut is grabbed, so even the first press finds it.
    HotkeyManager(HotkeyRegistrar &registrar, SettingsStore &settings, std::function<void()> trigger = {},
                  QObject *parent = nullptr);
    ~HotkeyManager() override;

    // The text shown for the shortcut, in the words and order read on this system
    // ("Ctrl+Alt+2"). The stored text (kept in the stored form, "Option+Control+2", the
    // default when none is stored) is named afresh by the keyboard layout in use when it
    // names the stored key code and mask; any other stored text is shown as stored, its
    // modifier words read here.
    QString displayValue() const;
    const QString &registrationLabel() const { return m_registrationLabel; }
    // Whether the saved shortcut is held right now. Every registration attempt also
    // rewrites the label, so registrationLabelChanged tells observers to look again.
    bool isRegistered() const { return m_registered; }
    bool isRecording() const { return m_isRecording; }

    // Drops the current registration and tries the saved shortcut.
    void registerSavedHotkey();
    void unregisterHotkey();
    // One press of the shortcut.
    void handleHotkeyTriggered();

    void beginRecording();
    void cancelRecording();
    void restoreDefaultHotkey();

Q_SIGNALS:
    void registrationLabelChanged();
    void isRecordingChanged();

protected:
    // Every write notifies, also when the value does not change.
    void setRegistrationLabel(const QString &value);
    void setIsRecording(bool value);

private:
    class RecordingMonitor;

    void seedDefaultsIfNeeded();
    void installEventHandlerIfNeeded();
    void handlePress();
    // Returns whether the event is consumed.
    bool handleRecording(QKeyEvent *event);
    void stopRecording();
    void saveHotkey(quint32 keyCode, quint32 modifiers, const QString &display);
    static quint32 carbonModifiers(Qt::KeyboardModifiers modifiers);
    // layoutText: what the key types in the layout in use (nullopt: no layout to ask);
    // eventText: what the recorded key event typed.
    static QString keyName(quint32 keyCode, const std::optional<QString> &layoutText,
                           const QString &eventText);

    HotkeyRegistrar &m_registrar;
    SettingsStore &m_settings;
    QString m_registrationLabel;
    bool m_isRecording = false;
    bool m_registered = false;
    bool m_handlerInstalled = false;
    std::unique_ptr<RecordingMonitor> m_recordingMonitor;
    std::function<void()> m_trigger;
};
