#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs every test. Each
# test starts what it needs (a private Xvfb, a private D-Bus session with an unlocked
# keyring) and stops it afterwards.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
if [ -n "${QUORVANE_SANITIZE:-}" ]; then
    # AddressSanitizer and UndefinedBehaviorSanitizer; leaks inside the system's own
    # libraries (fontconfig, Tesseract's models) are not ours to report.
    build=$build-sanitize
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    configure_and_build -DBUILD_TESTING=ON -DQUORVANE_WERROR=ON -DQUORVANE_SANITIZE=ON
else
    configure_and_build -DBUILD_TESTING=ON -DQUORVANE_WERROR=ON
fi
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
