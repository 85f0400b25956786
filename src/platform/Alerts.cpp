/*
 * Shows a warning as a modal message box with the given title, message, symbol and single button,
 * and rings the system beep.
 */
#include "platform/Alerts.h"

#include "platform/Symbols.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void MessageBoxAlertPresenter::showWarning(const QString &title, const QString &message, const QString &symbolName,
                                           const QString &buttonText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(message);
    const QPixmap symbol = Symbols::pixmap(symbolName, QColor(0xe0, 0x8a, 0x00), 48);
    // When the symbol cannot be drawn, the standard warning icon set above stays.
    if (!symbol.isNull()) {
        box.setIconPixmap(symbol);
        box.setAccessibleDescription(title);
    }
    box.addButton(buttonText, QMessageBox::AcceptRole);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Blocks in a modal loop until the button is pressed.
    box.exec();
}

void MessageBoxAlertPresenter::beep()
{
    QApplication::beep();
}
