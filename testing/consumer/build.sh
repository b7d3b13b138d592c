#!/bin/sh
# The consumer's builds, from the unpacked SDK alone (run.sh runs this with
# the checkout and its build tree hidden): the consumer project (a host and
# two effect modules) and the SDK's own samples with the package's CMake
# helper and toolchain file, the guide's sample host with the pkg-config
# command alone, and a module without exported entry points that must fail.
# With PEER_SDK, the other architecture's SDK, its samples as well, with its
# own toolchain file and both SDKs on the package path. Everything goes into
# OUT: programs, logs, the compiler's dependency files and the linker's list
# of the files it read.
#
# usage: build.sh SDK SOURCE OUT CXX [PEER_SDK]
set -eu
sdk=$1; source=$2; out=$3; cxx=$4; peer_sdk=${5:-}
toolchain_of() { ls "$1"/lib/cmake/EffectManager/toolchain-*.cmake; }
toolchain=$(toolchain_of "$sdk")
mkdir -p "$out"

# cmake_build NAME SOURCE [TOOLCHAIN PREFIX_PATH]: configure and build NAME
# from SOURCE into OUT/NAME, by default with this SDK alone.
cmake_build() {
    if ! { cmake -S "$2" -B "$out/$1" -DCMAKE_TOOLCHAIN_FILE="${3:-$toolchain}" -DCMAKE_PREFIX_PATH="${4:-$sdk}" &&
           cmake --build "$out/$1"; } >"$out/$1.log" 2>&1; then
        cat "$out/$1.log"
        echo "$1 did not build from the SDK"
        return 1
    fi
    echo "$1 built from the SDK"
}
cmake_build consumer "$source"
cmake_build samples "$sdk/share/doc/EffectManager/samples"

# The host guide's command, as it stands, on the sample host.
flags=$(PKG_CONFIG_PATH="$sdk/lib/pkgconfig" pkg-config --cflags --libs EffectManager)
echo "pkg-config: $flags"
mkdir -p "$out/pkgconfig"
"$cxx" -std=c++17 "$sdk/share/doc/EffectManager/samples/host/list_effects.cc" $flags \
    -o "$out/pkgconfig/SampleHost.exe" -MD -MF "$out/pkgconfig/SampleHost.d" -Wl,--trace \
    >"$out/pkgconfig/link-trace.txt"
echo "pkgconfig built from the SDK"

# A module that does not export its entry points fails to build, saying so.
if cmake -S "$source/unexported" -B "$out/unexported" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
         -DCMAKE_PREFIX_PATH="$sdk" >"$out/unexported.log" 2>&1 &&
   cmake --build "$out/unexported" >>"$out/unexported.log" 2>&1; then
    echo "a module without exported entry points was built"
    exit 1
fi
grep -q "DllRegisterServer: declare it with <EffectModule.h>" "$out/unexported.log"
grep -q "DllCanUnloadNow: declare it extern" "$out/unexported.log"
test ! -e "$out/unexported/Unexported.dll"
echo "unexported entry points refused"

# Both SDKs on the package path, the wrong one first: the toolchain's
# architecture decides which package is taken, and the other is refused.
if [ -n "$peer_sdk" ]; then
    cmake_build peer-samples "$peer_sdk/share/doc/EffectManager/samples" "$(toolchain_of "$peer_sdk")" "$sdk;$peer_sdk"
    found=$(sed -n 's/^EffectManager_DIR:[A-Z]*=//p' "$out/peer-samples/CMakeCache.txt")
    if [ "$found" != "$peer_sdk/lib/cmake/EffectManager" ]; then
        echo "the other architecture's samples found the package in $found"
        exit 1
    fi
    echo "peer-samples built from the other architecture's SDK"
fi
