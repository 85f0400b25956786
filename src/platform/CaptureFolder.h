#pragma once

#include <QString>

// Where the capture helper writes its pictures: a folder only this user can enter, so
// that no other user reads a capture or plants anything at its path while it exists.
// It lies inside $XDG_RUNTIME_DIR when that is set, else in the temporary folder under a
// name of this user's; when another user holds that name, a folder of this user's own
// is made there instead, once: later runs find it again.
namespace CaptureFolder {

// The folder's name inside $XDG_RUNTIME_DIR.
inline constexpr char16_t runtimeName[] = u"quorvane-captures";

// The folder, made 0700 when missing. An existing one serves only when it is a real
// folder (not a link) of this user's; one that others could enter is closed to them again.
// Empty, with the reason in `error`, when none can be had.
QString path(QString *error = nullptr);

// A new file inside the folder for one capture, "<UUID>.png" (upper case); only the
// helper creates it. Empty, with the reason in `error`, when there is no folder.
QString newFilePath(QString *error = nullptr);

// Removes the pictures an earlier run left behind when it ended before it could remove
// them. Only at start: a running copy's capture would go with them.
void clearLeftovers();

} // namespace CaptureFolder
