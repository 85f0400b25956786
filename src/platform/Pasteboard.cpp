#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
Pasteboard *g_shared = nullptr;
}

Pasteboard &Pasteboard::shared()
{
    static ClipboardPasteboard clipboard;
    return g_shared ? *g_shared : clipboard;
}

void Pasteboard::setShared(Pasteboard *pasteboard)
{
    g_shared = pasteboard;
}

void ClipboardPasteboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
