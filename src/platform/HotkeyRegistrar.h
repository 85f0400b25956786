#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>

// The system-wide shortcut. A registrar holds at most one registration, given as the stored
// virtual key code and modifier mask (see KeyCodes.h), and emits `pressed` for
// each press of it while registered.
class HotkeyRegistrar : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // false when the shortcut cannot be held (unknown key, a modifier bit with no meaning
    // here, no X server, or another client holds it); nothing is then registered.
    // The caller unregisters any previous shortcut first.
    virtual bool registerHotkey(quint32 macKeyCode, quint32 carbonModifiers) = 0;
    // Harmless when nothing is registered.
    virtual void unregisterHotkey() = 0;

Q_SIGNALS:
    void pressed();
};

// A passive key grab on the root window of the X server Qt is connected to. Num Lock and
// Caps Lock are part of a key event's state, so the grab is repeated for every
// combination of them; a grab held by another client refuses the whole registration.
class X11HotkeyRegistrar final : public HotkeyRegistrar, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11HotkeyRegistrar(QObject *parent = nullptr);
    ~X11HotkeyRegistrar() override;

    bool registerHotkey(quint32 macKeyCode, quint32 carbonModifiers) override;
    void unregisterHotkey() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Grab {
        quint32 root;
        quint16 modifiers;
    };
    void ungrab(const QList<Grab> &grabs);

    QList<Grab> m_grabs;
    bool m_filterInstalled = false;
    quint8 m_keyCode = 0;
    quint16 m_modifiers = 0;
    // Held keys repeat as presses without releases in between; only the first counts.
    bool m_keyDown = false;
    quint32 m_lastReleaseTime = 0;
};
