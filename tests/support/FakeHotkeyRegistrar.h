#pragma once

#include "platform/HotkeyRegistrar.h"

#include <QList>

// Records what the hotkey manager asks of the registrar; `refuse` makes the next
// registrations fail, `press()` stands in for the user pressing the shortcut.
class FakeHotkeyRegistrar : public HotkeyRegistrar
{
public:
    struct Registration {
        quint32 keyCode;
        quint32 modifiers;
    };

    bool registerHotkey(quint32 keyCode, quint32 modifiers) override
    {
        attempts.append({keyCode, modifiers});
        if (refuse)
            return false;
        current = Registration{keyCode, modifiers};
        return true;
    }
    void unregisterHotkey() override
    {
        ++unregisterCount;
        current.reset();
    }
    void press() { Q_EMIT pressed(); }

    bool refuse = false;
    QList<Registration> attempts;
    std::optional<Registration> current;
    int unregisterCount = 0;
};
