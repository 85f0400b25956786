#include "overlays/MessageBoxAlertPresenter.h"

#include "platform/Symbols.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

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
        // The keyboard goes back before the alert unmaps (its one button ends it, Escape
        // included): unmapped with the focus, it would drop it to the root window, and a
        // window manager that then picks a window of its own leaves an overlay it does not
        // manage without the keyboard.
        connect(this, &QMessageBox::buttonClicked, this, [this] {
            if (m_previous && m_previous->isVisible())
                m_previous->activateWindow();
        });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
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
    QPointer<QWidget> m_previous;
};

} // namespace

void MessageBoxAlertPresenter::showWarning(const QString &title, const QString &message,
                                           const QString &symbolName, const QString &buttonText)
{
    warningBox(title, message, symbolName, buttonText)->exec();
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
    box->setInformativeText(message);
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
