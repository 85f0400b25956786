#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs of it:
# both programs side by side, a valid desktop entry and the icon in the hicolor theme.
#   check-install.sh <build dir>
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvane bin/quorvane-capture; do
    [ -x "$prefix/$f" ] || { echo "missing program $f" >&2; exit 1; }
done
entry=$prefix/share/applications/quorvane.desktop
[ -f "$entry" ] || { echo "missing desktop entry" >&2; exit 1; }
desktop-file-validate "$entry"
grep -qx 'Icon=quorvane' "$entry"
# The tray menu's commands, for desktops without a tray.
grep -qx 'Actions=start;settings;quit;' "$entry"
for option in start settings quit; do
    grep -qx "Exec=quorvane --$option" "$entry" || { echo "missing action --$option" >&2; exit 1; }
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/quorvane.svg" ] || { echo "missing icon" >&2; exit 1; }
echo "installed and valid"
