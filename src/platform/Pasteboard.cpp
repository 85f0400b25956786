/*
 * Puts plain text on the system clipboard through Qt's shared application clipboard, clearing it
 * first.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

void ClipboardPasteboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
