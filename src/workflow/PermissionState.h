#pragma once

#include <QString>

// Whether the session lets the application read the screen, or trust it with input.
// Both reads are cheap, cache nothing and never prompt.
enum class PermissionState { granted, missing };

namespace Permissions {
PermissionState screenRecording();
PermissionState accessibility();
QString label(PermissionState state);
} // namespace Permissions
