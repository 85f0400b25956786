/*
 * Turns the provider's two yes/no permission reads into PermissionState values and words a state
 * for display, where anything but granted gets the not-granted wording.
 */
#include "workflow/PermissionState.h"

#include "platform/Permissions.h"

using namespace Qt::StringLiterals;

namespace Permissions {

PermissionState screenRecording(const PermissionProvider &provider)
{
    return provider.screenCaptureAllowed() ? PermissionState::granted : PermissionState::missing;
}

PermissionState accessibility(const PermissionProvider &provider)
{
    return provider.accessibilityTrusted() ? PermissionState::granted : PermissionState::missing;
}

QString label(PermissionState state)
{
    return state == PermissionState::granted ? u"已授权"_s : u"未授权"_s;
}

} // namespace Permissions
