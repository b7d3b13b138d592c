#!/bin/sh
# Installs the cross toolchain, Wine and the test dependencies when any is missing.
# Safe to run again: it installs nothing when everything is already there.
set -eu

need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Both architectures: the i686 and x86_64 cross compilers, and Wine's 32- and
# 64-bit loaders (wine64 also brings the wineserver every prefix uses).
for p in g++-mingw-w64-i686 g++-mingw-w64-x86-64-posix wine wine32:i386 wine64 cmake googletest xvfb doxygen pkgconf; do
    have_pkg "$p" || need="$need $p"
done

if [ -z "$need" ]; then
    exit 0
fi

if [ "$(id -u)" != 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

echo "setup: installing$need"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $need >/dev/null
