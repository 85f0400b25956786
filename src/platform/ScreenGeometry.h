#pragma once

#include "core/Coordinates.h"

#include <QList>

#include <optional>

// The screens and the pointer, as the portable code sees them.
class ScreenProvider
{
public:
    virtual ~ScreenProvider() = default;
    // Primary screen first.
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen the platform treats as main; on X11 the primary screen.
    virtual std::optional<ScreenInfo> mainScreen() const;
    // The pointer in global screen coordinates.
    virtual QPointF mouseLocation() const = 0;
};

// Qt's screen list converted into global screen coordinates.
class QtScreenProvider final : public ScreenProvider
{
public:
    QList<ScreenInfo> screens() const override;
    QPointF mouseLocation() const override;

    // Qt geometry of the primary screen, the reference of every conversion.
    static QRectF primaryQtGeometry();
    static QRectF toGlobal(const QRectF &qtRect) { return Coordinates::fromQt(qtRect, primaryQtGeometry()); }
    static QRectF toQt(const QRectF &globalRect)
    {
        return Coordinates::toQt(globalRect, primaryQtGeometry());
    }
};
