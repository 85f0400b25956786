#include "overlays/MessageBoxAlertPresenter.h"

#include "overlays/FloatingPanel.h"
#include "platform/Symbols.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// More than any screen shows of a message; what lies beyond is never laid out.
constexpr qsizetype longestMessage = 2000;
// Room kept free between the box and the screen's edges.
constexpr int screenMargin = 24;

// The first `length` characters of `text` and "…", never splitting a character.
QString cut(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    while (length > 0 && text.at(length - 1).isSpace())
        --length;
    return text.left(length) + u'…';
}

// The overlays bypass the window manager, and where a manager stacks its own windows
// against such windows is its own policy: some keep every managed window beneath them,
// however high it asks to be. So the alert bypasses it too, and this process puts it in
// front of everything it shows and gives it the keyboard, under any manager and with or
// without a compositor. It has no title bar: the title is its first line.
class AlertBox final : public QMessageBox
{
public:
    AlertBox()
        : m_previous(QApplication::activeWindow())
    {
        setWindowFlag(Qt::X11BypassWindowManagerHint);
        // The keyboard goes back before the alert unmaps (its one button ends it, Return
        // and Escape included): unmapped with the focus, it would drop it to the root
        // window, and the window manager would hand it to another program's window.
        connect(this, &QMessageBox::buttonClicked, this, [this] {
            if (QWidget *next = keyboardAfterwards())
                next->activateWindow();
        });
    }

    void setMessage(const QString &message)
    {
        m_message = cut(message, longestMessage);
        setInformativeText(m_message);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        fitToScreen();
        raise();
        activateWindow();
    }

    // Without a window manager's frame, an edge of its own sets it off from a light card or
    // window behind it.
    void paintEvent(QPaintEvent *event) override
    {
        QMessageBox::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    // What is in front of the user once the alert is gone: an overlay (it may have opened
    // with the alert, before it ever had the keyboard), else the window of this program
    // that had the keyboard, else a pinned card. Never another program's window.
    QWidget *keyboardAfterwards() const
    {
        QWidget *card = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *panel = qobject_cast<FloatingPanel *>(widget);
            if (!panel || !panel->isVisible())
                continue;
            if (panel->level() == FloatingPanel::Level::screenSaver)
                return panel;
            card = panel;
        }
        if (m_previous && m_previous->isVisible())
            return m_previous;
        return card;
    }

    // The box grows with its message (the box sizes itself once shown): a message taller
    // than the screen leaves room for is cut to the longest start that fits.
    void fitToScreen()
    {
        const QScreen *shownOn = screen();
        if (!shownOn)
            return;
        const QRect area = shownOn->availableGeometry();
        const int room = area.height() - 2 * screenMargin;
        if (height() > room) {
            qsizetype fits = 0, tooLong = m_message.size();
            while (tooLong - fits > 1) {
                const qsizetype length = (fits + tooLong) / 2;
                setInformativeText(cut(m_message, length));
                (height() <= room ? fits : tooLong) = length;
            }
            setInformativeText(cut(m_message, fits));
        }
        if (!area.contains(geometry()))
            move(area.center() - rect().center());
    }

    QPointer<QWidget> m_previous;
    QString m_message;
};

} // namespace

void MessageBoxAlertPresenter::showWarning(const QString &title, const QString &message,
                                           const QString &symbolName, const QString &buttonText)
{
    ++m_showing;
    warningBox(title, message, symbolName, buttonText)->exec();
    --m_showing;
}

std::unique_ptr<QMessageBox> MessageBoxAlertPresenter::warningBox(const QString &title,
                                                                  const QString &message,
                                                                  const QString &symbolName,
                                                                  const QString &buttonText)
{
    auto box = std::make_unique<AlertBox>();
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setMessage(message);
    // The informative text's label guesses its format and opens links by itself.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    const QPixmap symbol = Symbols::pixmap(symbolName, QColor(0xe0, 0x8a, 0x00), 48);
    if (!symbol.isNull()) {
        box->setIconPixmap(symbol);
        box->setAccessibleDescription(title);
    }
    box->addButton(buttonText, QMessageBox::AcceptRole);
    return box;
}

void MessageBoxAlertPresenter::beep()
{
    QApplication::beep();
}
