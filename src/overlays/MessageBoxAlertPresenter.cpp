#include "overlays/MessageBoxAlertPresenter.h"

#include "platform/Symbols.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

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
    auto box = std::make_unique<QMessageBox>();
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
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    return box;
}

void MessageBoxAlertPresenter::beep()
{
    QApplication::beep();
}
