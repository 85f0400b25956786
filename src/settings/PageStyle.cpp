/*
 * Restyles an existing QLabel in place. Each helper copies the label's palette or font, changes it
 * and sets it back, so its change adds to the label's current look.
 */
#include "settings/PageStyle.h"

#include <QLabel>

namespace PageStyle {

void secondary(QLabel *label)
{
    QPalette palette = label->palette();
    // The placeholder colour serves as the secondary text colour.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setWordWrap(true);
}

void caption(QLabel *label)
{
    QFont font = label->font();
    // Scales the current size, so a 10-point label becomes 8.5 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    secondary(label);
}

void title(QLabel *label, qreal scale)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
}

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(objectName);
    return label;
}

} // namespace PageStyle
