#pragma once

#include <QString>

class QLabel;
class QWidget;

// The few text styles the settings pages share.
namespace PageStyle {

// Plain text in the secondary foreground colour, wrapped.
void secondary(QLabel *label);
// Small secondary text (hints and notes below a control).
void caption(QLabel *label);
// A page title, `scale` times the body size, semibold.
void title(QLabel *label, qreal scale);
// A label showing text as it is (no rich text), named for tests and accessibility.
QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent);

} // namespace PageStyle
