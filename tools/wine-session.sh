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
    [ -n "${fdfile:-}" ] && rm -f "$fdfile"
}
trap cleanup EXIT INT TERM

# A wineserver left from an earlier run may lack the display: end it first.
wineserver -k >/dev/null 2>&1 || true

if command -v Xvfb >/dev/null 2>&1; then
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$fdfile" </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    i=0
    while [ ! -s "$fdfile" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    if [ -s "$fdfile" ]; then
        export DISPLAY=":$(head -n 1 "$fdfile")"
    fi
fi

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$prefix"
    wineboot -i </dev/null >/dev/null 2>&1
    # Without a window manager, unmanaged windows close at once.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w
fi

wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

"$@"
