#!/bin/sh
# Installs the build into a scratch prefix and uses only that tree: builds a
# host, an effect module and the guide's sample host with the package's CMake
# helper and toolchain file (found through CMAKE_PREFIX_PATH), the host once
# more with pkg-config alone, has the installed qxreg check the module, then
# installs the module with the platform's regsvr32 and has the sample host
# list and make its effect.
#
# usage: run.sh BUILD CONSUMER_SOURCE HOST_SOURCE WINE_RUN OBJDUMP CXX
set -eu
build=$1; source=$2; host_source=$3; wine_run=$4; objdump=$5; cxx=$6
here=$(dirname "$0")
dest=$build/consumer-test
install=$dest/install
rm -rf "$dest"
cmake --install "$build" --prefix "$install" >/dev/null
toolchain=$install/lib/cmake/EffectManager/toolchain-i686-mingw.cmake

# Headers in a folder of their own, the toolchain file in the package.
test -f "$install/include/EffectManager/EffectManager.h"
test -f "$install/include/EffectManager/VemCore.h"
test -f "$toolchain"

cmake -S "$source" -B "$dest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$install" \
      -DEFFECT_HOST_SOURCE="$host_source" >/dev/null
cmake --build "$dest/build" >/dev/null

# Without CMake: the pkg-config file alone, with -lVemCore style names.
flags=$(PKG_CONFIG_PATH="$install/lib/pkgconfig" pkg-config --cflags --libs EffectManager)
echo "pkg-config: $flags"
"$cxx" -std=c++17 -o "$dest/build/consumer-pkgconfig.exe" "$source/consumer.cc" $flags

for program in consumer consumer-pkgconfig SampleHost; do
    sh "$here/../check_plain_imports.sh" "$objdump" "$dest/build/$program.exe" EffectManager.dll
    cp "$dest/build/$program.exe" "$install/bin/"
done
export WINEPATH="$install/bin"
"$wine_run" "$install/bin/consumer.exe"
"$wine_run" "$install/bin/consumer-pkgconfig.exe"

# A module that does not export its entry points fails to build, saying so.
if cmake -S "$source/unexported" -B "$dest/unexported" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
         -DCMAKE_PREFIX_PATH="$install" >/dev/null &&
   cmake --build "$dest/unexported" >"$dest/unexported.log" 2>&1; then
    echo "a module without exported entry points was built"
    exit 1
fi
grep -q "DllRegisterServer: declare it" "$dest/unexported.log"
test ! -e "$dest/unexported/Unexported.dll"
echo "unexported entry points refused"

# The module lives apart from bin/, as an installed effect would.
mkdir -p "$dest/modules"
cp "$dest/build/ConsumerEffect.dll" "$dest/modules/"
module=$(printf 'Z:%s' "$dest/modules/ConsumerEffect.dll" | tr / '\\')
# The installed qxreg proves the module before it is installed: its records
# written and removed in a scratch registry, its effect made and released.
if ! "$wine_run" "$install/bin/qxreg.exe" check "$module" >"$dest/check.txt"; then
    tr -d '\r' <"$dest/check.txt"
    echo "qxreg check found problems in ConsumerEffect.dll"
    exit 1
fi
tr -d '\r' <"$dest/check.txt" | grep -q '^No problems found: the module passes\.$'
echo "qxreg check passed ConsumerEffect.dll"
unregister() { "$wine_run" regsvr32 /s /u "$module" || true; }
trap unregister EXIT
"$wine_run" regsvr32 /s "$module" || { echo "regsvr32 exited $?"; exit 1; }
echo "regsvr32 registered ConsumerEffect.dll"
"$wine_run" "$install/bin/SampleHost.exe" | tr -d '\r' | tee "$dest/host.txt"
grep -q '^Consumer Effect {5E0C2F7A-9B41-4D6E-A3C8-71D2B04F6E19}: made filter CConsumerEffectFilter$' "$dest/host.txt"
trap - EXIT
"$wine_run" regsvr32 /s /u "$module" || { echo "regsvr32 /u exited $?"; exit 1; }
echo "installed package ok"
