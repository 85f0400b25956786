#pragma once

#include <QString>

#include <array>
#include <optional>

class SettingsStore;

// How strongly the screen is darkened behind the two full-screen overlays.
enum class OverlayDimLevel { light = 1, soft = 2, standard = 3, deep = 4, darkest = 5 };

namespace DimLevels {

inline constexpr std::array allCases{OverlayDimLevel::light, OverlayDimLevel::soft, OverlayDimLevel::standard,
                                     OverlayDimLevel::deep, OverlayDimLevel::darkest};

inline std::optional<OverlayDimLevel> fromRawValue(qint64 raw)
{
    if (raw < 1 || raw > 5)
        return std::nullopt;
    return static_cast<OverlayDimLevel>(raw);
}
inline int rawValue(OverlayDimLevel level)
{
    return static_cast<int>(level);
}
QString label(OverlayDimLevel level);
// Alpha of the black fill over the screen while selecting.
double captureOpacity(OverlayDimLevel level);
// Opacity of the black veil behind the result card; always lighter than captureOpacity.
double resultOpacity(OverlayDimLevel level);

} // namespace DimLevels
