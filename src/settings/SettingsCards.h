#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLayout;
class QPlainTextEdit;
class QVBoxLayout;

// The building blocks the settings pages share: a titled card, notes, badges and
// labelled rows, so every page reads the same.
namespace SettingsCards {

// A card: title and subtitle, then its items 14 points apart, 16 points of padding, on
// the regular material in a rounded rectangle.
class Card : public QWidget
{
    Q_OBJECT
public:
    Card(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void addItem(QWidget *item);
    void addItem(QLayout *item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column;
};

// Caption-sized secondary text.
QLabel *note(const QString &text, QWidget *parent = nullptr);
// A caption with medium weight on a pale accent capsule.
QLabel *statusBadge(const QString &text, QWidget *parent = nullptr);
// Subheadline text with medium weight, above a control.
QLabel *subheadline(const QString &text, QWidget *parent = nullptr);
// The label at the leading edge, the control at the trailing edge.
QWidget *labelledRow(const QString &label, QWidget *control, QWidget *parent = nullptr);
// A divider line.
QWidget *divider(QWidget *parent = nullptr);
// A multi-line editor 96 points high with 8 points of padding on a faint rounded field.
QWidget *editorField(QPlainTextEdit *editor, QWidget *parent = nullptr);
// A vertical stack of `items` at the leading edge.
QWidget *leadingColumn(const QList<QWidget *> &items, int spacing, QWidget *parent = nullptr);

} // namespace SettingsCards
