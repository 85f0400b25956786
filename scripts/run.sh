#!/usr/bin/env bash
# Installs what is missing, builds Quorvane and starts it in the current X11 session.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
configure_and_build -DBUILD_TESTING=OFF
if [ -z "${DISPLAY:-}" ]; then
    echo "Quorvane needs an X11 session (DISPLAY is not set)." >&2
    exit 1
fi
exec "$build/src/quorvane" "$@"
