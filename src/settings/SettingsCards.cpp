/*
 * Building blocks for settings pages: a Card widget and free factory functions for labels, rows,
 * dividers and editor fields. Each factory creates its widgets under the given parent, or
 * reparents the control it is handed, and returns the outer widget for the caller to add to a
 * card. The Card keeps one vertical layout: a title and subtitle header first, then each added
 * item in call order. It paints its own rounded background through Materials, choosing the dark or
 * light variant from the palette at each paint.
 */
#include "settings/SettingsCards.h"

#include "settings/PageStyle.h"

#include "overlays/Materials.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace SettingsCards {

namespace {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Texts are shown verbatim: a key or a message never turns into markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// Changes the size only for a scale other than 1.0. For example, 0.85 turns a 13-point font into
// 11.05 points.
void setWeight(QLabel *label, QFont::Weight weight, double scale = 1.0)
{
    QFont font = label->font();
    font.setWeight(weight);
    if (scale != 1.0)
        font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
}

// QColor lightness runs from 0 to 255, so a window colour below the midpoint counts as dark.
bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

// The editor's faint field: the secondary colour at 8 % under a rounded rectangle.
class EditorBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Draws the fill only; the editor laid over it is transparent.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::PlaceholderText);
        // 8 % alpha keeps the field faint on both light and dark windows.
        fill.setAlphaF(0.08f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
    }
};

} // namespace

// The title and subtitle share a nested layout, so they sit 4 points apart instead of the card's
// 14.
Card::Card(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(14);

    auto *header = new QVBoxLayout;
    header->setSpacing(4);
    QLabel *titleLabel = plainLabel(title, this);
    titleLabel->setObjectName(u"cardTitle"_s);
    setWeight(titleLabel, QFont::DemiBold, 1.1);
    // The subtitle uses note, so it matches the caption style of other notes.
    QLabel *subtitleLabel = note(subtitle, this);
    subtitleLabel->setObjectName(u"cardSubtitle"_s);
    header->addWidget(titleLabel);
    header->addWidget(subtitleLabel);
    m_column->addLayout(header);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Items go below the header in the order they are added.
void Card::addItem(QWidget *item)
{
    m_column->addWidget(item);
}

void Card::addItem(QLayout *item)
{
    m_column->addLayout(item);
}

// Fills the whole widget rect with corner radius 16. Nothing else is painted; the child widgets
// draw on top.
void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    Materials::fillPath(painter, path, Materials::Material::regular, isDark(palette()));
}

QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    PageStyle::caption(label);
    return label;
}

QLabel *statusBadge(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    // The badge is 0.85 of the body size at medium weight.
    setWeight(label, QFont::Medium, 0.85);
    const QColor accent = label->palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.12f);
    // The accent is written without alpha and the fill with it, keeping the 12 % tint. Two arg
    // calls fill %1 and %2, then the third fills %3. The radius is half the font height plus 5: a
    // 16-pixel line gives 13, and the padding makes the badge 26 high, so its ends are
    // half-circles.
    label->setStyleSheet(
        u"QLabel { color: %1; background-color: %2; padding: 5px 10px; border-radius: %3px; }"_s
            .arg(accent.name(QColor::HexRgb), fill.name(QColor::HexArgb))
            .arg(label->fontMetrics().height() / 2 + 5));
    // A fixed size keeps the badge to its text instead of stretching across the row.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QLabel *subheadline(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    setWeight(label, QFont::Medium, 0.95);
    return label;
}

// The buddy gives the label's mnemonic, and keyboard focus, to the control. The stretch pushes the
// reparented control to the trailing edge.
QWidget *labelledRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *title = plainLabel(label, row);
    title->setBuddy(control);
    layout->addWidget(title);
    layout->addStretch(1);
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The editor is moved into the field, which now owns it. The fixed height of 112 is 96 for the
// editor plus 8 points of padding above and below.
QWidget *editorField(QPlainTextEdit *editor, QWidget *parent)
{
    auto *field = new EditorBackground(parent);
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(8, 8, 8, 8);
    editor->setParent(field);
    editor->setFrameShape(QFrame::NoFrame);
    // The field's background shows through the editor.
    editor->viewport()->setAutoFillBackground(false);
    editor->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    layout->addWidget(editor);
    field->setFixedHeight(96 + 16);
    return field;
}

// Each item is reparented into the new column, which then owns it. The spacing given is used
// between the items.
QWidget *leadingColumn(const QList<QWidget *> &items, int spacing, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Full width: a wrapped note needs it to reach its height, an editor fills the card.
    // Narrower items (a fixed-width picker) sit at the leading edge anyway.
    for (QWidget *item : items) {
        item->setParent(column);
        layout->addWidget(item);
    }
    return column;
}

} // namespace SettingsCards
