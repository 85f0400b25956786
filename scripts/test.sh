#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs every test. Each
# test starts what it needs (a private Xvfb, a private D-Bus session with an unlocked
# keyring) and stops it afterwards.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
configure_and_build -DBUILD_TESTING=ON -DQUORVANE_WERROR=ON
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
