#pragma once

#include <QString>

// The general clipboard, plain text only.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;
    // Clears the clipboard, then puts the text on it.
    virtual void setText(const QString &text) = 0;
};

class ClipboardPasteboard final : public Pasteboard
{
public:
    void setText(const QString &text) override;
};
