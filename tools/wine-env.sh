# The Wine environment of every way the project runs a program: sourced by
# tools/wine-session.sh and build/wine-run with WINEPREFIX already set to the
# prefix they were given. WINEDEBUG may be given too (WINEDEBUG=+server to
# count wineserver requests); it is quiet otherwise. An existing prefix keeps
# the architecture it was made with (Wine refuses any other); a new one is
# made for QX_WINE_ARCH, win32 when that is not given. A win64 prefix runs
# 32-bit programs too.
: "${WINEPREFIX:?the Wine prefix to use}"
export WINEPREFIX
if [ -f "$WINEPREFIX/system.reg" ]; then
    if grep -qs '^#arch=win64' "$WINEPREFIX/system.reg"; then WINEARCH=win64; else WINEARCH=win32; fi
else
    WINEARCH="${QX_WINE_ARCH:-win32}"
fi
export WINEARCH
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Debian's Wine has no preloader, so nothing holds the addresses Windows
# fixes (the shared user data page at 0x7ffe0000) before the kernel places
# the loader's heap, which it starts up to 1 GB past the loader at random.
# About one start in a few thousand the heap lands there and the process
# dies at once with "failed to map the shared user data" (an error
# WINEDEBUG=-all hides), or CreateProcess fails with 1359 in its parent.
# Without address randomisation the heap starts right after the loader.
# QX_WINE_NORANDOM is the prefix every Wine loader here runs under; children
# inherit it.
if [ -z "${QX_WINE_NORANDOM+set}" ]; then
    if setarch -R true >/dev/null 2>&1; then QX_WINE_NORANDOM="setarch -R"; else QX_WINE_NORANDOM=""; fi
fi
export QX_WINE_NORANDOM
