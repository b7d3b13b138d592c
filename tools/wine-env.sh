# The Wine environment of every way the project runs a program: sourced by
# tools/wine-session.sh and build/wine-run with WINEPREFIX already set to the
# prefix they were given. WINEDEBUG may be given too (WINEDEBUG=+server to
# count wineserver requests); it is quiet otherwise.
: "${WINEPREFIX:?the Wine prefix to use}"
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
