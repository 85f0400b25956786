#pragma once

#include <QString>

class PermissionProvider;

// Whether the session lets the application read the screen, or trust it with input.
// Both reads are cheap, cache nothing and never prompt.
enum class PermissionState { granted, missing };

namespace Permissions {
PermissionState screenRecording(const PermissionProvider &provider);
PermissionState accessibility(const PermissionProvider &provider);
QString label(PermissionState state);
} // namespace Permissions
