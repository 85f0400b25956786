#!/usr/bin/env bash
# Installs what is missing, builds Quorvane with its tests and runs every test. Each
# test starts what it needs (a private Xvfb, a private D-Bus session with an unlocked
# keyring) and stops it afterwards.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
if [ -n "${QUORVANE_SANITIZE:-}" ]; then
    # AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer; leaks inside the
    # system's own libraries are listed in lsan-suppressions.txt.
    build=$build-sanitize
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0
    configure_and_build -DBUILD_TESTING=ON -DQUORVANE_WERROR=ON -DQUORVANE_SANITIZE=ON
else
    configure_and_build -DBUILD_TESTING=ON -DQUORVANE_WERROR=ON
fi
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
