/*
 * Maps each dim level to its Chinese label and to two alphas for a black fill: a stronger one
 * behind the selection overlay and a lighter one behind the result card. For every one of the five
 * levels the result alpha is below the capture alpha.
 */
#include "core/OverlayDimLevel.h"

using namespace Qt::StringLiterals;

namespace DimLevels {

QString label(OverlayDimLevel level)
{
    switch (level) {
    case OverlayDimLevel::light:
        return u"浅"_s;
    case OverlayDimLevel::soft:
        return u"较浅"_s;
    case OverlayDimLevel::standard:
        return u"标准"_s;
    case OverlayDimLevel::deep:
        return u"较深"_s;
    case OverlayDimLevel::darkest:
        return u"深"_s;
    }
    // Reached only by a value outside the five enumerators, such as an unchecked cast from a
    // stored number; it gets an empty label.
    return {};
}

double captureOpacity(OverlayDimLevel level)
{
    switch (level) {
    case OverlayDimLevel::light:
        return 0.14;
    case OverlayDimLevel::soft:
        return 0.20;
    case OverlayDimLevel::standard:
        return 0.25;
    case OverlayDimLevel::deep:
        return 0.31;
    case OverlayDimLevel::darkest:
        return 0.38;
    }
    // A value outside the enumerators gets the standard level's alpha, and so does the `return`
    // after the next switch.
    return 0.25;
}

double resultOpacity(OverlayDimLevel level)
{
    switch (level) {
    case OverlayDimLevel::light:
        return 0.08;
    case OverlayDimLevel::soft:
        return 0.12;
    case OverlayDimLevel::standard:
        return 0.14;
    case OverlayDimLevel::deep:
        return 0.18;
    case OverlayDimLevel::darkest:
        return 0.22;
    }
    return 0.14;
}

} // namespace DimLevels
