#!/bin/sh
# Runs a command inside a Wine session of the prefix given: a virtual X
# display (for message boxes), a persistent wineserver started with every
# standard stream redirected (so ctest and cmake do not wait on Wine's helper
# processes), and both ended again when the command ends.
#
# usage: wine-session.sh PREFIX COMMAND [ARGS...]
set -u
prefix=$1; shift

WINEPREFIX="$prefix"
. "$(dirname "$0")/wine-env.sh"
# The session owns the wineserver: the tests' server fixtures leave it alone.
export QX_WINE_SESSION=1

xvfb_pid=""
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1
    [ -n "${fifodir:-}" ] && rm -rf "$fifodir"
}
trap cleanup EXIT INT TERM

# A wineserver left from an earlier run may lack the display: end it first.
wineserver -k >/dev/null 2>&1 || true

if command -v Xvfb >/dev/null 2>&1; then
    # Xvfb writes the display's number once it accepts clients; the read ends
    # with that line, or empty if Xvfb gives up, however loaded the machine.
    fifodir=$(mktemp -d)
    mkfifo "$fifodir/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fifodir/display" </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    display=$(head -n 1 "$fifodir/display")
    rm -rf "$fifodir"
    if [ -n "$display" ]; then
        export DISPLAY=":$display"
    fi
fi

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    $QX_WINE_NORANDOM wineboot -i </dev/null >/dev/null 2>&1
    # Without a window manager, unmanaged windows close at once.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
fi

wineserver -p </dev/null >/dev/null 2>&1
$QX_WINE_NORANDOM wine cmd /c exit </dev/null >/dev/null 2>&1

# The command and every Wine program it starts run without address
# randomisation (see wine-env.sh).
$QX_WINE_NORANDOM "$@"
