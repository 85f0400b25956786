#!/usr/bin/env bash
# Runs one test executable with what it needs and tears it down afterwards.
#   run-test.sh offscreen|x11|x11wm|x11cm|keychain|x11keychain|x11wmkeychain <test> [args...]
# x11wm runs the X server with a window manager (openbox), as every desktop has one: it
# stacks, focuses and decorates windows where a bare server only maps them in order.
# x11cm runs it with a compositing window manager (xfwm4 with its compositor on), which
# shows what lies beneath a translucent window, unblurred.
# Every test gets its own HOME, configuration and runtime directories, so settings,
# keyrings and sockets never leak between tests running in parallel.
set -u
needs=$1; shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-test.XXXXXX")
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
       XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/run TMPDIR=$scratch/tmp
# One mkdir for all: each process start counts when the whole suite runs at once.
mkdir -m 700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
# The session a developer runs the tests from is not the one the tests make.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XDG_SESSION_TYPE
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
# A time-out kill still tears down the servers this test started.
trap 'exit 143' TERM INT HUP

# Runs the test in the background so the traps above fire while it runs.
run() { "$@" & local child=$!; pids+=($child); wait $child; }

# A private Xvfb; it picks a free display and writes its number to the pipe once ready.
start_xvfb() {
    export QT_QPA_PLATFORM=xcb
    exec {fd}<> <(:)
    Xvfb -displayfd $fd -screen 0 ${QUORVANE_TEST_SCREEN:-1440x900x24} -nolisten tcp -noreset -extension GLX \
        >"$scratch/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 20 -u $fd display || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
    export DISPLAY=:$display
}

# openbox on that server, ready once it ran its start-up command (it manages the screen
# by then); a private configuration directory keeps a desktop's own settings out.
start_window_manager() {
    local ready=$scratch/wm-ready
    XDG_CONFIG_HOME=$scratch/wm-config openbox --sm-disable --startup "touch $ready" \
        >"$scratch/wm.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -e "$ready" ] && return 0; sleep 0.05; done
    echo "openbox did not start" >&2; cat "$scratch/wm.log" >&2; exit 1
}

# xfwm4 with its compositor on that server, ready once it manages the screen; it then
# takes the compositing selection by itself, which the tests wait for. Its settings come
# from xfconf, over a bus of its own that ends with the test.
start_compositing_window_manager() {
    local bus
    exec {bus}<> <(:)
    dbus-daemon --session --nofork --print-address=$bus >/dev/null 2>&1 &
    pids+=($!)
    read -r -t 20 -u $bus address || { echo "dbus-daemon did not start" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=$address NO_AT_BRIDGE=1 XDG_CONFIG_HOME=$scratch/wm-config \
        xfwm4 --compositor=on --sm-client-disable >"$scratch/wm.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    echo "xfwm4 did not start" >&2; cat "$scratch/wm.log" >&2; exit 1
}

# Runs the test inside a private D-Bus session with an unlocked gnome-keyring. The keyring
# must be unlocked before any client touches the Secret Service, or D-Bus activates a
# locked daemon on its own.
run_with_keyring() {
    run dbus-run-session -- bash -c '
        echo -n quorvane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
        "$@"; rc=$?
        # The daemon belongs to this private bus and this test alone.
        for pid in $(pgrep -x gnome-keyring-d); do
            grep -qz "^XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR\$" /proc/$pid/environ 2>/dev/null && kill $pid
        done
        exit $rc' bash "$@"
}

case $needs in
offscreen)
    export QT_QPA_PLATFORM=offscreen
    unset DISPLAY
    run "$@"; exit $?
    ;;
x11)
    start_xvfb
    # A session bus nobody listens on: with none at all, D-Bus would start a bus of its own
    # over the X display, and that bus a keyring, both outliving the test.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
    run "$@"; exit $?
    ;;
keychain)
    export QT_QPA_PLATFORM=offscreen
    unset DISPLAY
    run_with_keyring "$@"; exit $?
    ;;
x11keychain)
    start_xvfb
    run_with_keyring "$@"; exit $?
    ;;
x11wm)
    start_xvfb
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
    start_window_manager
    run "$@"; exit $?
    ;;
x11cm)
    start_xvfb
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus
    start_compositing_window_manager
    run "$@"; exit $?
    ;;
x11wmkeychain)
    start_xvfb
    start_window_manager
    run_with_keyring "$@"; exit $?
    ;;
*)
    echo "unknown test environment: $needs" >&2; exit 2
    ;;
esac
