#pragma once

#include <QIcon>

// The tray picture "MenuBarIcon": a blue tile with a dark rim, a white viewfinder and two
// lines of text, so it reads on light and dark panels alike. The installed application
// icon (resources/quorvane.svg) is the same drawing.
namespace MenuBarIcon {
QIcon icon();
} // namespace MenuBarIcon
