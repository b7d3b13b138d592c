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
