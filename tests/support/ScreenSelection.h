#pragma once

// A line of English on the test's X server and a selection made over it the way a user
// makes one: the default shortcut, then a drag with real pointer input. Needs a
// QApplication on xcb.

#include "support/ScreenReading.h"
#include "support/TextFixtures.h"
#include "support/X11TestClient.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

// One line, black on white, above every other window and clear of the windows the
// application opens centred.
class EnglishLineWindow : public QLabel
{
public:
    explicit EnglishLineWindow(const QString &line)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        TextFixtures::Style style;
        style.pixelSize = 34;
        style.margin = 40;
        setPixmap(QPixmap::fromImage(TextFixtures::render({line}, style, QSize(560, 140))));
        setGeometry(40, 20, 560, 140);
    }
    // A point of the white margin.
    QPoint whiteProbe() const { return geometry().topLeft() + QPoint(4, 4); }
};

// The grey level the screen shows at `at`; -1 when it cannot be read.
inline int screenGrey(const QPoint &at)
{
    const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
    return pixel.isNull() ? -1 : qGray(pixel.pixel(0, 0));
}

// The default shortcut, and once the screen is dimmed (seen at `whiteProbe`, a white point)
// a drag across `area`; false when a step failed.
inline bool selectOver(const QRect &area, const QPoint &whiteProbe, int timeoutMs)
{
    if (!xdotoolServing({QStringLiteral("key"), defaultShortcutKeys}))
        return false;
    if (!QTest::qWaitFor([&] { return screenGrey(whiteProbe) < 250; }, timeoutMs))
        return false;
    const QPoint from = area.topLeft() + QPoint(12, 12);
    const QPoint to = area.bottomRight() - QPoint(12, 12);
    return xdotoolServing({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                           QString::number(from.x() + 40), QString::number(from.y() + 20),
                           QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                           QStringLiteral("mouseup"), QStringLiteral("1")});
}

// The same across `window`.
inline bool selectOver(const EnglishLineWindow &window, int timeoutMs)
{
    return selectOver(window.geometry(), window.whiteProbe(), timeoutMs);
}
